// Memory that the kernel reads into or writes from: page-aligned, as the
// kernel copies to and from such a buffer several times faster than one
// that starts a few bytes into a page, and not zeroed, as the system hands
// out fresh pages zeroed already (zeroing them again touches every page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace daqsplit {

constexpr size_t PAGE_SIZE = 4096;

inline bool page_aligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % PAGE_SIZE == 0; }

class page_buffer {
public:
    page_buffer() = default;
    // Throws std::bad_alloc.
    explicit page_buffer(size_t size)
        : storage_(new unsigned char[size + PAGE_SIZE]),
          data_(storage_.get() + (PAGE_SIZE - reinterpret_cast<std::uintptr_t>(storage_.get()) % PAGE_SIZE) %
                                     PAGE_SIZE)
    {
    }

    unsigned char* data() const { return data_; }
    char* chars() const { return reinterpret_cast<char*>(data_); }

private:
    std::unique_ptr<unsigned char[]> storage_;
    unsigned char* data_ = nullptr;
};

}  // namespace daqsplit
