// Where an input stream's raw bytes come from: a descriptor, read through
// the system-call table, or, for tests and fuzzers, a string delivered in
// pieces as a file's reads would deliver it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace daqsplit {

class raw_source {
public:
    // Reads `fd`, which the caller owns.
    explicit raw_source(int fd) : fd_(fd) {}
    // Delivers `bytes`, which must outlive the source, `piece` at a time.
    raw_source(std::string_view bytes, size_t piece);

    // Up to `room` bytes into `into`: 0 at the end of the input, or after a
    // failed read, whose errno error() then tells.
    size_t read(unsigned char* into, size_t room);
    // Up to `room` bytes from `offset`, without moving on: for threads
    // that read one source side by side. 0 at the end of the input, or
    // after a failed read, whose errno goes to `error`.
    size_t read_at(std::int64_t offset, unsigned char* into, size_t room, int& error) const;

    int error() const { return error_; }
    bool is_descriptor() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::string_view bytes_;
    size_t piece_ = SIZE_MAX;
    int error_ = 0;
};

}  // namespace daqsplit
