#include "conversion/missing_blanks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "conversion/section_copy.h"
#include "conversion/sections.h"
#include "text_stream/page_buffer.h"
#include "text_stream/text_input.h"
#include "text_stream/text_mode.h"
#include "text_stream/text_output.h"

namespace daqsplit {
namespace {

// A reading per blank beside each marker at most, and one that asks for none.
constexpr int MOST_READINGS = 2 * static_cast<int>(SECTION_COUNT) + 1;

// A place that needs a blank, and where in the text it goes.
struct mend {
    std::int64_t at;
    missing_blank blank;
};

// The places that `stop`, the outcome of section `section`, names.
std::vector<mend> mends_of(size_t section, const section_outcome& stop)
{
    std::vector<mend> found;
    if (stop.expected == expectation::marker) {
        // A blank right before the marker mends the line end before it.
        for (const glued_marker& glued : stop.markers.glued) {
            if (glued.before == '\n') {
                found.push_back({glued.at, {missing_blank::place::line_end, glued.line - 1, ""}});
            } else {
                found.push_back({glued.at, {missing_blank::place::before, glued.line, glued.marker}});
            }
        }
    } else if (stop.expected == expectation::blank_after_marker) {
        const swallowed_number& swallowed = stop.swallowed;
        if (!swallowed.text_between) {
            found.push_back(
                {swallowed.blank_at, {missing_blank::place::after, stop.marker_line, SECTIONS[section].marker}});
        } else if (!swallowed.glued.empty()) {
            found.push_back({swallowed.blank_at, {missing_blank::place::after, stop.marker_line, swallowed.glued_to}});
        } else {
            found.push_back({swallowed.blank_at, {missing_blank::place::before, stop.line, stop.found}});
        }
    }
    return found;
}

// The input with a blank put in before each of the characters at
// `blanks`, sorted, as text_input::position() counts them.
class mended_input : public block_source {
public:
    mended_input(text_input& original, const std::vector<std::int64_t>& blanks)
        : original_(original), blanks_(blanks), buffer_(BLOCK_SIZE + TEXT_MODE_SLACK)
    {
    }

    bool next_block(text_block& block) override
    {
        if (original_.peek() == text_input::END) return false;
        const unsigned char* p = original_.held_begin();
        const unsigned char* end = original_.held_end();
        std::int64_t at = original_.position();
        unsigned char* out = buffer_.data();
        unsigned char* out_end = out + BLOCK_SIZE;
        std::int64_t line_feeds = 0;
        while (p < end && out < out_end) {
            if (next_ < blanks_.size() && blanks_[next_] == at) {
                *out++ = ' ';
                ++next_;
                continue;
            }
            line_feeds += *p == '\n';
            *out++ = *p++;
            ++at;
        }
        original_.take_until(p);
        block.data = buffer_.data();
        block.size = static_cast<size_t>(out - buffer_.data());
        block.line_feeds = line_feeds;
        return true;
    }

    int error() const override { return original_.error(); }
    bool ended_by_ctrl_z() const override { return original_.ended_by_ctrl_z(); }

private:
    static constexpr size_t BLOCK_SIZE = 64 * 1024;

    text_input& original_;
    const std::vector<std::int64_t>& blanks_;
    size_t next_ = 0;
    page_buffer buffer_;
};

// Where the character at `at` of the mended text stands in the original:
// the k-th blank put in (from 0) stands at blanks[k] + k.
std::int64_t original_position(const std::vector<std::int64_t>& blanks, std::int64_t at)
{
    std::int64_t k = 0;
    while (static_cast<size_t>(k) < blanks.size() && blanks[static_cast<size_t>(k)] + k < at) ++k;
    return at - k;
}

}  // namespace

bool misses_a_blank(const section_outcome& stop)
{
    if (stop.ctrl_z) return false;
    return stop.expected == expectation::blank_after_marker ||
           (stop.expected == expectation::marker && !stop.markers.glued.empty());
}

void find_every_missing_blank(const reading_again& read, size_t section, section_outcome& stop)
{
    std::vector<mend> all = mends_of(section, stop);
    const size_t named = all.size();
    std::vector<std::int64_t> blanks;
    std::vector<mend> fresh = all;
    for (int reading = 0; reading < MOST_READINGS && !fresh.empty(); ++reading) {
        for (const mend& m : fresh) blanks.insert(std::upper_bound(blanks.begin(), blanks.end(), m.at), m.at);
        copy_result again;
        bool read_whole = false;
        read([&](text_input& original) {
            mended_input mended(original, blanks);
            text_input in(mended);
            std::array<text_output, SECTION_COUNT> discarded = {text_output(text_output::discarding{}),
                                                                text_output(text_output::discarding{}),
                                                                text_output(text_output::discarding{})};
            std::array<text_output*, SECTION_COUNT> outputs;
            for (size_t i = 0; i < SECTION_COUNT; ++i) outputs[i] = &discarded[i];
            again = copy_sections(in, outputs, nullptr);
            read_whole = in.error() == 0;
        });
        fresh.clear();
        if (!read_whole || again.copied() || !misses_a_blank(again.stop)) break;
        for (mend m : mends_of(again.section, again.stop)) {
            m.at = original_position(blanks, m.at);
            // A place mended already that is asked for again: no reading
            // will get further.
            if (std::binary_search(blanks.begin(), blanks.end(), m.at)) continue;
            fresh.push_back(m);
        }
        all.insert(all.end(), fresh.begin(), fresh.end());
    }
    if (all.size() <= named) return;
    for (const mend& m : all) stop.blanks.push_back(m.blank);
}

}  // namespace daqsplit
