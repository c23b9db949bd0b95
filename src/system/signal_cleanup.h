// The files to remove should the process be ended by a signal: temporaries
// being written. Every signal whose default action ends the process removes
// them first and then ends it as it would have; a signal ignored from the
// start stays ignored. A file-size limit fails the write instead of ending
// the process. On Windows the same holds for Ctrl-C, Ctrl-Break and the
// closing of the console window.
#pragma once

#include <functional>

#ifndef _WIN32
#include <csignal>
#endif

namespace daqsplit {

// Installs the handlers.
void remove_temporaries_on_signals();

// Adds `path`, which must stay valid until it is forgotten, to the files
// to remove; 0, or EMFILE when the list is full.
int keep_removable(const char* path);
void forget_removable(const char* path);

// Removes every file on the list at once, allocating nothing: for the
// handlers of signals and of a process that must end now.
void remove_removable_files();

// While it exists, the signals that remove files wait on this thread (on
// Windows, the console events wait), so that the handler never meets a
// change half made.
class signals_deferred {
public:
    signals_deferred();
    signals_deferred(const signals_deferred&) = delete;
    signals_deferred& operator=(const signals_deferred&) = delete;
    ~signals_deferred();

private:
#ifndef _WIN32
    sigset_t previous_;
#endif
};

// Calls `start`, which starts threads, with those signals held back from
// this thread: the threads keep them held back for good, so the handler
// runs on the thread that writes the files, as it would with no others.
void start_threads_without_signals(const std::function<void()>& start);

}  // namespace daqsplit
