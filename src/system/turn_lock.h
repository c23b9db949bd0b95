// Conversions that replace the same files take turns: each holds an
// exclusive lock on a lock file beside the first of those files from its
// first write to its last rename, so that a set of section files always
// comes from one conversion. The lock file is removed when the turn ends.
#pragma once

#include <string>

namespace daqsplit {

class turn_lock {
public:
    turn_lock() = default;
    turn_lock(const turn_lock&) = delete;
    turn_lock& operator=(const turn_lock&) = delete;
    // Ends the turn, unless end() did.
    ~turn_lock();

    // Waits for the turn of the conversion that replaces `file`, among
    // others. Where no lock file can be made (a directory that may not be
    // written), the conversion goes on without: it fails when it writes.
    void take(const std::string& file);

    // Ends the turn and removes the lock file. Returns 0, or the errno of a
    // failed removal with the lock file's name in `left`; also where take()
    // made one that it could not hold or remove.
    int end(std::string& left);

private:
#ifndef _WIN32
    // Takes the turn on `fd`, locked, and registers `path` for removal on
    // signals.
    void hold(int fd, std::string path);
    // Goes on without a turn: closes `fd` and, where this run `made` it,
    // removes the lock file `path`.
    void give_up(int fd, bool made, std::string& path);
#endif

    std::string path_;
    int fd_ = -1;
    // A lock file made but neither held nor removed, and why.
    std::string left_;
    int left_error_ = 0;
};

}  // namespace daqsplit
