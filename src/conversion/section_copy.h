// Copying the sections of a measurement file into their section files.
//
// Ahead of a section the text is passed over token by token (a token ends at
// a blank or after 99 characters) until a token begins with the section
// marker. Then value pairs follow, each written as one line "first,second"
// CR LF once both are read, until a ':' stands where the next pair would
// begin.
// The ':' stays unread, so the next section's search begins there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "conversion/sections.h"
#include "text_stream/text_output.h"
#include "value_text/value_text.h"

namespace daqsplit {

class text_input;

constexpr int TOKEN_SIZE = 100;

// The character that ends a section.
constexpr char SECTION_END = ':';

// The room that one section line may need.
constexpr size_t LINE_ROOM = 2 * VALUE_TEXT_ROOM + 1 + STORED_LINE_END.size();

// What stood where a number was due is kept with at most this many
// characters, and one more where there were more.
constexpr size_t NUMBER_SHOWN = 20;

// What the measurement text should have held where a section copy stopped.
enum class expectation : std::uint8_t {
    nothing,        // the section was copied to its ':'
    marker,         // a token beginning with the section marker
    first_number,   // the first number of the section
    second_number,  // the second number of a pair
    pair_or_end,    // another pair, or the ':' that ends the section
    blank_after_marker,  // a blank in the marker's token, which instead took in a number
    no_zero_byte,   // anything but the zero byte that stood in the section
};

// A marker the search passed by because it was glued to the text before it.
struct glued_marker {
    const char* marker;
    std::int64_t line;
    unsigned char before;  // what stood right before it: a separator or ':'
};

struct section_outcome {
    expectation expected = expectation::nothing;
    bool at_end = false;    // the end of input stood where `expected` was due
    std::int64_t line = 0;  // otherwise, the line of the character that stood there
    // For marker: the first glued marker of this section and, after it, of
    // each later section in turn, where the search would have found them.
    std::vector<glued_marker> glued;
    // What stood where a number was due (as far as a message shows it), or,
    // for blank_after_marker, the number taken into the marker's token.
    std::string found;
    // For blank_after_marker: what followed the marker, and whether more
    // than separators stood between it and the number.
    unsigned char after_marker = 0;
    bool text_between = false;
    // For second_number: the line on which the pair began.
    std::int64_t pair_line = 0;
    // The text of a number glued right after the marker, if one was, and the
    // marker's line: that number was not copied.
    std::string glued_number;
    std::int64_t marker_line = 0;
};

// Separators: codes 0 to 32 and 128 to 255. Takes them; the character that
// stops the skip stays unread.
void skip_separators(text_input& measurement);

// Whether the first `length` bytes of `token` and `marker` are equal.
bool marker_matches(const char* token, const char* marker, std::int16_t length);

// Lines made ahead of time for a run of pairs: `size` characters at
// `lines`, for the text of the pairs up to `end` in the held text.
struct prepared_text {
    const char* lines;
    size_t size;
    const unsigned char* end;
};

// Lines made ahead of time, by other threads, for runs of pairs that begin
// at known places of the measurement stream's held text.
class prepared_pairs {
public:
    virtual ~prepared_pairs() = default;
    // At a pair's start: where lines were made for the pairs that begin
    // here, gives them and returns true.
    virtual bool take(const text_input& measurement, prepared_text& ready) = 0;
    // Where in the held text the next run made ahead begins, after the
    // stream's position; nullptr if none does.
    virtual const unsigned char* next_start(const text_input& measurement) = 0;
};

section_outcome copy_section(text_input& measurement, text_output& section, const char* marker,
                             std::int16_t length, prepared_pairs* prepared = nullptr);

// Where copying the sections of a measurement file stopped.
struct sections_outcome {
    size_t section = SECTION_COUNT;  // the one that failed; SECTION_COUNT when all were copied
    section_outcome stop;
    bool utf16 = false;  // the input that failed begins as UTF-16 text does

    bool copied() const { return section == SECTION_COUNT; }
};

// Copies every section of SECTIONS, in order, each into its own output,
// up to the first that fails; each output is flushed once its section is
// complete.
sections_outcome copy_sections(text_input& measurement, const std::array<text_output*, SECTION_COUNT>& sections,
                               prepared_pairs* prepared = nullptr);

// Inside a section: the separators from `p` on, up to `end` or a zero
// byte, which is no separator there; where they end.
const unsigned char* skip_held_section_separators(const unsigned char* p, const unsigned char* end);

// Pairs of the usual shape copied straight from held text (`end` is the
// held text's end, with a zero byte there).
struct held_pairs {
    const unsigned char* done;  // right after the last pair copied, or where copying began
    char* out;                  // the end of the lines written
    size_t count;
    bool out_of_room;           // stopped for want of room, not at something else
};

// Copies the pairs of the usual shape from `pair`, a pair's start, as lines
// into [out, out_end), as a section copy would while they follow one
// another: up to a pair of another shape, a ':', a zero byte, the end of
// the held text, the end of the room, or a pair that begins at `stop` or
// after it.
held_pairs copy_usual_pairs(const unsigned char* pair, const unsigned char* end, char* out, char* out_end,
                            const unsigned char* stop = nullptr);

}  // namespace daqsplit
