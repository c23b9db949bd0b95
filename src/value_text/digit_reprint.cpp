#include "value_text/digit_reprint.h"

namespace daqsplit {

// Apart from the usual shape's path, whose registers it would crowd.
__attribute__((noinline)) const unsigned char* reprint_long(const unsigned char* p, const unsigned char* end,
                                                            char*& text)
{
    digits::long_number n;
    const unsigned char* next = digits::scan_long(p, end, n);
    if (next == nullptr) return nullptr;
    char* printed = digits::reprint_leading_digits(text, n);
    if (printed == nullptr) return nullptr;
    text = printed;
    return next;
}

}  // namespace daqsplit
