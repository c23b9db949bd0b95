#include "text_stream/text_mode.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "text_stream/machine_words.h"

namespace daqsplit {
namespace {

// The translation reads raw bytes in chunks of 64 and copies them in
// chunks of 32, up to that much past the end of either buffer.
constexpr size_t CHUNK = 64;
constexpr size_t COPY = 32;
static_assert(CHUNK <= TEXT_MODE_SLACK && COPY <= TEXT_MODE_SLACK, "translation stays within the buffers' room");

constexpr std::uint64_t ONES = 0x0101010101010101;
constexpr std::uint64_t LOW_SEVEN = 0x7f7f7f7f7f7f7f7f;

// Bit 7 set in each byte of `word` equal to `byte`, and nowhere else: no
// carry crosses a byte, so unlike the usual zero-byte test it is exact.
std::uint64_t bytes_equal(std::uint64_t word, unsigned char byte)
{
    std::uint64_t x = word ^ (ONES * byte);
    return ~(((x & LOW_SEVEN) + LOW_SEVEN) | x | LOW_SEVEN);
}

}  // namespace

const unsigned char* find_byte(const unsigned char* p, const unsigned char* end, unsigned char byte)
{
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
    auto equal = [&](const unsigned char* q) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), wanted);
    };
    // Sixty-four bytes a step while none matches, then sixteen.
    for (; end - p >= 64; p += 64) {
        __m128i any = _mm_or_si128(_mm_or_si128(equal(p), equal(p + 16)), _mm_or_si128(equal(p + 32), equal(p + 48)));
        if (_mm_movemask_epi8(any) != 0) break;
    }
    for (; end - p >= 16; p += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted))) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; p < end; ++p) {
        if (*p == byte) return p;
    }
    return end;
}

std::int64_t count_line_feeds(const unsigned char* p, const unsigned char* end)
{
    std::int64_t count = 0;
#ifdef __SSE2__
    // Sixty-four bytes a step, then sixteen: each match subtracts one from
    // its byte of the running counts, summed up before any byte can
    // overflow.
    const __m128i line_feed = _mm_set1_epi8('\n');
    auto matches = [&](const unsigned char* q) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), line_feed);
    };
    while (end - p >= 16) {
        __m128i counts = _mm_setzero_si128();
        int room = 255;
        for (; room >= 4 && end - p >= 64; room -= 4, p += 64) {
            counts = _mm_sub_epi8(_mm_sub_epi8(counts, matches(p)), matches(p + 16));
            counts = _mm_sub_epi8(_mm_sub_epi8(counts, matches(p + 32)), matches(p + 48));
        }
        for (; room >= 1 && end - p >= 16; --room, p += 16) counts = _mm_sub_epi8(counts, matches(p));
        __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        count += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    }
#endif
    for (; end - p >= 8; p += 8) {
        // One flag bit per byte; the multiplication adds them in the top byte.
        count += static_cast<std::int64_t>((((bytes_equal(load_word(p), '\n') >> 7) * ONES) >> 56));
    }
    return count + static_cast<std::int64_t>(std::count(p, end, '\n'));
}

namespace {

// Bit i set where byte i of the CHUNK at `p` is a carriage return.
std::uint64_t carriage_returns(const unsigned char* p)
{
    std::uint64_t mask = 0;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r');
    for (size_t k = 0; k < CHUNK; k += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)))) << k;
    }
#else
    for (size_t k = 0; k < CHUNK; k += 8) {
        // One flag bit per byte, gathered into the top byte.
        std::uint64_t flags = bytes_equal(load_word(p + k), '\r') >> 7;
        mask |= ((flags * 0x0102040810204080) >> 56) << k;
    }
#endif
    return mask;
}

// Copies n bytes in whole chunks, up to COPY - 1 bytes too many.
void copy_chunks(unsigned char* out, const unsigned char* from, size_t n)
{
    for (size_t k = 0; k < n; k += COPY) std::memcpy(out + k, from + k, COPY);
}

// Moves n bytes from `from` to `to`, which lies before it, in 16-byte
// steps, each loaded before it is stored (the C library's memmove is slow
// on some systems). With 16 bytes or more between them, no step overwrites
// what a later one reads, and the last may run up to 15 bytes past
// `to + n`: those lie before `from + n`, in text already read. Closer
// together, whole steps stop short of the end and the rest goes a byte at
// a time.
void move_down(unsigned char* to, const unsigned char* from, size_t n)
{
    if (to == from) return;
#ifdef __SSE2__
    auto step = [](unsigned char* out, const unsigned char* in) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    };
    if (from - to >= 16) {
        for (size_t k = 0; k < n; k += 16) step(to + k, from + k);
        return;
    }
    for (; n >= 16; n -= 16, to += 16, from += 16) step(to, from);
#endif
    for (; n > 0; --n) *to++ = *from++;
}

#ifdef __SSE2__
// For each place in 16 bytes, 0xff in the bytes before it.
struct places_before {
    alignas(16) unsigned char bytes[16][16];
};
constexpr places_before make_places_before()
{
    places_before masks{};
    for (int k = 0; k < 16; ++k) {
        for (int b = 0; b < k; ++b) masks.bytes[k][b] = 0xff;
    }
    return masks;
}
constexpr places_before BEFORE = make_places_before();

// Translates 16 bytes a step from raw[from] on while a step holds no CR or
// one with a LF after it, which is dropped and leaves the LF to end the
// line: the usual CR LF file, whose lines are 16 bytes or longer. Stops at
// any other step, which the caller translates a line at a time, and 17
// bytes before the end, the last step's CR needing the byte after it.
// Each step is loaded before it is stored, at `stored` or before it, so it
// may be in place.
size_t translate_long_lines(const unsigned char* raw, size_t from, size_t n, unsigned char*& stored)
{
    const __m128i cr = _mm_set1_epi8('\r');
    for (; n - from >= 17; from += 16) {
        __m128i step = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + from));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(step, cr)));
        if (mask == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(stored), step);
            stored += 16;
            continue;
        }
        unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
        if ((mask & (mask - 1)) != 0 || raw[from + k + 1] != '\n') break;
        __m128i before = _mm_load_si128(reinterpret_cast<const __m128i*>(BEFORE.bytes[k]));
        __m128i after = _mm_andnot_si128(before, _mm_srli_si128(step, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(stored), _mm_or_si128(_mm_and_si128(before, step), after));
        stored += 15;
    }
    return from;
}
#endif

// Every CR becomes a line feed and swallows a LF right after it; the first
// byte's too, after a CR that ended the block before.
translated translate_block(const unsigned char* raw, size_t n, bool after_cr, unsigned char* out)
{
    size_t i = (after_cr && n > 0 && raw[0] == '\n') ? 1 : 0;
    if (find_byte(raw + i, raw + n, '\r') == raw + n) return {true, i, n - i};
    // Copied a line at a time, from one carriage return to the next; in
    // place, each line moved exactly, since whole chunks would overwrite
    // what is still to be read.
    bool in_place = out == raw;
    auto copy = [&](unsigned char* to, const unsigned char* from, size_t n) {
        if (in_place) {
            move_down(to, from, n);
        } else {
            copy_chunks(to, from, n);
        }
    };
    unsigned char* stored = out;
    size_t from = i;
#ifdef __SSE2__
    from = translate_long_lines(raw, from, n, stored);
#endif
    for (size_t chunk = from; chunk < n; chunk += CHUNK) {
        std::uint64_t mask = carriage_returns(raw + chunk);
        if (n - chunk < CHUNK) mask &= (std::uint64_t{1} << (n - chunk)) - 1;
        for (; mask != 0; mask &= mask - 1) {
            size_t cr = chunk + static_cast<size_t>(trailing_zeros(mask));
            copy(stored, raw + from, cr - from);
            stored += cr - from;
            // A CR ends a line, and swallows the LF right after it.
            *stored++ = '\n';
            from = cr + 1;
            if (from < n && raw[from] == '\n') ++from;
        }
    }
    copy(stored, raw + from, n - from);
    stored += n - from;
    return {false, 0, static_cast<size_t>(stored - out)};
}

}  // namespace

translated text_mode_decoder::decode(unsigned char* raw, size_t n, unsigned char* out)
{
    const unsigned char* eof = find_byte(raw, raw + n, 26);
    if (eof < raw + n) {
        n = static_cast<size_t>(eof - raw);
        ended_ = true;
    }
    bool after_cr = last_ == '\r';
    pass(raw, n);
    return translate_block(raw, n, after_cr, out);
}

}  // namespace daqsplit
