// Conversions that replace the same files take turns: each holds an
// exclusive lock on a lock file beside the first of those files from its
// first write to its last rename, so that a set of section files always
// comes from one conversion. The lock file is removed when the turn ends.
#pragma once

#include <functional>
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
    // others, calling `waiting` once where that takes more than a moment.
    // Where no lock file can be made (a directory that may not be
    // written), the conversion goes on without: it fails when it writes.
    // False where the lock file's name holds something else (a link, a
    // folder), which refused() then names.
    bool take(const std::string& file, const std::function<void()>& waiting = {});
    const std::string& refused() const { return refused_; }
    // Whether this run holds the turn: no other conversion of the same
    // section files is at work on them.
    bool held() const { return fd_ >= 0; }

    // Ends the turn and removes the lock file. Returns 0, or the errno of a
    // failed removal with the lock file's name in `left`; also where take()
    // made one that it could not hold or remove.
    int end(std::string& left);

private:
#ifndef _WIN32
    // Takes the turn on `fd`, locked, and registers `path` for removal on
    // signals; true.
    bool hold(int fd, std::string path);
    // Goes on without a turn: closes `fd` and, where this run `made` it,
    // removes the lock file `path`; true.
    bool give_up(int fd, bool made, std::string& path);
    // Locks `fd`, calling `waiting` once after a moment; false where the
    // lock fails.
    bool wait_for(int fd, const std::function<void()>& waiting);
    // False, with `path` in refused().
    bool refuse(std::string path);
#endif

    std::string path_;
    std::string refused_;
    int fd_ = -1;
    // A lock file made but neither held nor removed, and why.
    std::string left_;
    int left_error_ = 0;
};

}  // namespace daqsplit
