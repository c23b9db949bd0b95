// Conversions that replace the same files take turns: each holds an
// exclusive lock on a lock file beside each file it replaces (where links
// lead), from its first write to its last rename, so that a set of section
// files always comes from one conversion, also where the section files of
// two base names lead to one file. The locks are taken in one order, that
// of the files' folders' identities and then of their names, so that two
// conversions never wait on each other, whichever folder each started in.
// Anyone who may make files beside a section file may make and lock its
// lock file; nothing is ever read from one or written to it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace daqsplit {

// A file that could not be removed, and why.
struct left_file {
    std::string name;
    int error;
};

class turn_lock {
public:
    turn_lock() = default;
    turn_lock(const turn_lock&) = delete;
    turn_lock& operator=(const turn_lock&) = delete;
    // Ends the turn, unless end() did.
    ~turn_lock();

    // Waits for the turn of the conversion that replaces `files`, calling
    // `waiting` once where that takes more than a moment. False where a
    // lock file's name holds something else (a link, a folder), which
    // refused() then names. Where no turn can be had, held() is false and
    // no_turn() says why.
    bool take(const std::vector<std::string>& files, const std::function<void()>& waiting = {});
    const std::string& refused() const { return refused_; }
    // Whether this run holds the turn of every file: no other conversion
    // is at work on them.
    bool held() const { return !locks_.empty() && no_turn_ == 0; }
    // Why there is no turn: the errno of the lock file no_turn_name()
    // names; 0 where the turn is held.
    int no_turn() const { return no_turn_; }
    const std::string& no_turn_name() const { return no_turn_name_; }

    // Takes the turn of the lock file `path` as well, where it can be had
    // at once, until the turn ends: for the files of a killed run beyond
    // this run's own. Whether it is held.
    bool take_at_once(const std::string& path);

    // Ends the turn and removes the lock files this run may remove;
    // returns those that could not be removed, also where take() made one
    // that it could not hold.
    std::vector<left_file> end();

    // The lock file beside `place`, a file where links lead.
    static std::string lock_path(const std::string& place);

private:
    // How long a turn is waited for in silence, and in which steps.
    static constexpr int QUIET_WAIT_MS = 1000;
    static constexpr int POLL_MS = 20;

    struct lock {
        std::string path;
        int fd = -1;
    };

    // Takes the turn of `path` into locks_; false where it is refused.
    bool take_one(std::string path, const std::function<void()>& waiting, bool wait);
    bool holds(const std::string& path) const;
#ifndef _WIN32
    bool hold(int fd, std::unique_ptr<lock> held);
    // Once `fd` is locked: held where it is still the lock file named, or
    // given up where that cannot be told (true); false where the file was
    // removed meanwhile and is to be made anew.
    bool locked(int fd, std::unique_ptr<lock>& made, bool created);
    void give_up(int fd, bool made, std::string& path, int error);
    bool wait_for(int fd, const std::function<void()>& waiting);
#endif

    // Each where it stays: the signal handlers hold their names.
    std::vector<std::unique_ptr<lock>> locks_;
    std::string refused_;
    int no_turn_ = 0;
    std::string no_turn_name_;
    // Lock files made but neither held nor removed.
    std::vector<left_file> left_;
};

}  // namespace daqsplit
