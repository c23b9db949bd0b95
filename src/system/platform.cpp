#include "system/platform.h"

#include "system/sys_io.h"

namespace daqsplit {

change_seen change_while_read(const file_state& before, const file_state& after, const read_span& read)
{
    if (!before.regular) return change_seen::none;
    bool renamed_over = after.links == 0 && before.links > 0;
    if (before.regular != after.regular || before.size != after.size || before.modified != after.modified ||
        (before.changed != after.changed && !renamed_over)) {
        return change_seen::changed;
    }
    if (read.leased) return change_seen::none;
    // FAT keeps times in steps of two seconds; other file systems of whole
    // seconds give even ones as often as odd ones.
    auto in_steps_of = [&](std::int64_t step) { return before.modified % step == 0 && before.changed % step == 0; };
    bool fat = before.two_second_times && in_steps_of(2 * FILE_TIME_PER_SECOND);
    std::int64_t step = fat ? 2 * FILE_TIME_PER_SECOND : FILE_TIME_PER_SECOND;
    if (!in_steps_of(FILE_TIME_PER_SECOND)) return change_seen::none;
    // A time ahead of the clock (a PC's clock behind a share's) is no
    // write during the read.
    bool during = before.modified >= read.began - read.began % step && before.modified < read.ended + step;
    return during ? change_seen::just_before : change_seen::none;
}

int read_file_state(int fd, file_state& state) { return sys.state_of(fd, state); }

// The 64-bit FNV-1a hash as 16 hexadecimal digits, highest first with leading zeros kept, so the
// length is fixed. Different names can share a hash.
std::string name_hash(std::string_view name)
{
    std::uint64_t hash = 0xcbf29ce484222325;
    for (unsigned char c : name) hash = (hash ^ c) * 0x100000001b3;
    static const char HEX[] = "0123456789abcdef";
    std::string text;
    for (int shift = 60; shift >= 0; shift -= 4) text += HEX[(hash >> shift) & 15];
    return text;
}

void use_extended_precision()
{
#if defined(__i386__) || defined(__x86_64__)
    // The precision control, bits 8 and 9 of the x87 control word: both set
    // for the 64-bit significand. Set directly: _controlfp cannot set it on
    // x86-64, where Windows starts every thread with 53 bits. Linux starts
    // with 64, but code that changed it may have started this thread.
    unsigned short word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    // Only the precision bits are touched; rounding and exception masks stay: 0x27f becomes 0x37f.
    // The control word belongs to the calling thread, so each thread needs its own call.
    word |= 0x300;
    __asm__ volatile("fldcw %0" : : "m"(word));
#endif
}

}  // namespace daqsplit
