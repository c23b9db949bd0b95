// Lines made ahead of time, by other threads, for stretches of pairs that begin
// at known places of the measurement text, and what the section copy asks
// of whoever holds them.
#pragma once

#include <cstddef>

namespace daqsplit {

// The lines made for one stretch of pairs: `size` characters at `lines`, for
// the text of the pairs up to `end`.
struct stretch_lines {
    const char* lines;
    size_t size;
    const unsigned char* end;
};

class lines_made_ahead {
public:
    virtual ~lines_made_ahead() = default;
    // At a pair's start `at` in the held text: where lines were made for
    // the pairs that begin there, gives them and returns true.
    virtual bool take_stretch(const unsigned char* at, stretch_lines& ready) = 0;
    // Where in the held text the next stretch made ahead begins, after `at`;
    // nullptr if none does.
    virtual const unsigned char* next_stretch_start(const unsigned char* at) = 0;
};

}  // namespace daqsplit
