// The steps of reading a measurement file that the marker search and the
// section copy share: where a step stopped, as an outcome, and taking the
// characters a skip passes over, block after block.
#pragma once

#include <algorithm>
#include <cstdint>

#include "conversion/section_outcome.h"
#include "text_stream/char_class.h"
#include "text_stream/text_input.h"

namespace daqsplit {

// Where the stream stands, as the outcome of a step that expected
// `expected` there.
inline section_outcome stopped(const text_input& measurement, expectation expected)
{
    section_outcome outcome;
    outcome.expected = expected;
    outcome.at_end = measurement.ended();
    outcome.ctrl_z = outcome.at_end && measurement.ended_by_ctrl_z();
    outcome.line = measurement.line();
    outcome.at = measurement.position();
    return outcome;
}

// Takes what `skip_held` passes over in what the stream holds, moving its
// position once per block; the character that stops it stays unread.
// `taken(begin, next)` is told what each block gave.
template <const unsigned char* (*skip_held)(const unsigned char*, const unsigned char*), class Taken>
void skip_in_stream(text_input& measurement, Taken taken)
{
    while (measurement.peek() != text_input::END) {
        const unsigned char* begin = measurement.held_begin();
        const unsigned char* end = measurement.held_end();
        const unsigned char* next = skip_held(begin, end);
        taken(begin, next);
        measurement.take_until(next);
        if (next < end) return;
    }
}

// Takes everything up to the position `at` of the input (or its end), a
// block at a time: for reading a refused file again from where a step began.
inline void skip_to(text_input& measurement, std::int64_t at)
{
    while (measurement.position() < at && measurement.peek() != text_input::END) {
        std::int64_t held = measurement.held_end() - measurement.held_begin();
        measurement.take_until(measurement.held_begin() + std::min(held, at - measurement.position()));
    }
}

}  // namespace daqsplit
