#include "conversion/input_diagnosis.h"

#include <algorithm>

#include "conversion/marker_search.h"
#include "text_stream/char_class.h"

namespace daqsplit {
namespace {

// Zero bytes in every other place, after a byte order mark or without one:
// as a text editor saves "Unicode" text, which no measurement file is. A
// byte order mark before ordinary text is no more than that.
bool looks_like_utf16(std::string_view start)
{
    bool marked = start.substr(0, 2) == "\xff\xfe" || start.substr(0, 2) == "\xfe\xff";
    if (marked) start.remove_prefix(2);
    size_t n = start.size() & ~size_t{1};
    if (n < (marked ? 2 : 4)) return false;
    bool little = true;
    bool big = true;
    for (size_t i = 0; i < n; i += 2) {
        little = little && start[i] != 0 && start[i + 1] == 0;
        big = big && start[i] == 0 && start[i + 1] != 0;
    }
    return little || big;
}

// Whether `text`, what followed a comma, is groups of three digits parted
// by commas, up to a point or its end: digit grouping, however many
// groups. `cut`: the text was cut, so its last group may be short.
bool groups_of_three(std::string_view text, bool cut)
{
    for (size_t at = 0;;) {
        size_t digits = 0;
        while (at + digits < text.size() && is_digit(text[at + digits])) ++digits;
        size_t end = at + digits;
        if (end == text.size()) return digits == 3 || (cut && digits > 0 && digits < 3);
        if (digits != 3) return false;
        if (text[end] == '.') return true;
        if (text[end] != ',') return false;
        at = end + 1;
    }
}

// The digits of `number` before its point, without its sign.
std::string_view whole_digits(std::string_view number)
{
    if (!number.empty() && (number[0] == '-' || number[0] == '+')) number.remove_prefix(1);
    size_t n = 0;
    while (n < number.size() && is_digit(number[n])) ++n;
    return number.substr(0, n);
}

// Whether `number` is one to three digits that begin with no zero, then
// groups of a point and three digits, and nothing else: "-1.500".
bool groups_by_points(std::string_view number)
{
    std::string_view whole = whole_digits(number);
    if (whole.empty() || whole.size() > 3 || whole[0] == '0') return false;
    bool sign = number[0] == '-' || number[0] == '+';
    std::string_view rest = number.substr((sign ? 1 : 0) + whole.size());
    if (rest.empty() || rest.size() % 4 != 0) return false;
    for (size_t at = 0; at < rest.size(); at += 4) {
        if (rest[at] != '.' || !is_digit(rest[at + 1]) || !is_digit(rest[at + 2]) || !is_digit(rest[at + 3])) {
            return false;
        }
    }
    return true;
}

bool all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return is_digit(c); });
}

// Whether `text` begins with `word`, in any case.
bool begins_with_word(std::string_view text, std::string_view word)
{
    return same_but_case(text.substr(0, word.size()), word);
}

// What the found text writes another way than the reading rule has: a
// special value, a hexadecimal number, a power of ten, full-width digits.
found_kind other_notation(std::string_view found)
{
    std::string_view unsigned_text = found.substr(found[0] == '-' || found[0] == '+' ? 1 : 0);
    if (same_but_case(unsigned_text, "inf") || same_but_case(unsigned_text, "infinity") ||
        same_but_case(unsigned_text, "nan") ||
        (found[0] == '#' && (begins_with_word(found, "#INF") || begins_with_word(found, "#IND") ||
                             begins_with_word(found, "#QNAN") || begins_with_word(found, "#SNAN")))) {
        return found_kind::special_value;
    }
    char after_x = found.size() > 1 ? lower_case(found[1]) : '\0';
    bool hex_digit = is_digit(after_x) || (after_x >= 'a' && after_x <= 'f');
    if ((found[0] == 'x' || found[0] == 'X') && hex_digit) {
        return found_kind::hexadecimal;
    }
    for (std::string_view times : {"\xc3\x97", "\xc2\xb7", "x", "X", "*"}) {
        if (found.substr(0, times.size()) == times && found.substr(times.size(), 3) == "10^") {
            return found_kind::power_of_ten;
        }
    }
    // U+FF10 to U+FF19 in UTF-8.
    if (found.size() >= 3 && found.substr(0, 2) == "\xef\xbc" && static_cast<unsigned char>(found[2]) >= 0x90 &&
        static_cast<unsigned char>(found[2]) <= 0x99) {
        return found_kind::full_width_digit;
    }
    return found_kind::nothing_more;
}

}  // namespace

// What the text found where a number was due shows of the fault.
found_kind kind_of_found(const section_outcome& stop)
{
    std::string_view found = stop.found;
    if (stop.at_end || found.empty()) return found_kind::nothing_more;
    found_kind other = other_notation(found);
    if (other != found_kind::nothing_more) return other;
    size_t high = 0;
    while (high < found.size() && is_beyond_ascii(static_cast<unsigned char>(found[high]))) ++high;
    if (high > 0 && begins_number(found.substr(high))) return found_kind::beyond_ascii_number;
    if (high > 0 && high < found.size() && is_ascii_letter(static_cast<unsigned char>(found[high]))) {
        return found_kind::unit;
    }
    std::string_view after = found.substr(1);
    // A comma or semicolon alone, a blank after it, as a list is written:
    // it parts numbers.
    if (after.empty() && found[0] == ',') return found_kind::comma_parting;
    if (found[0] == ';') {
        return after.empty() || begins_number(after) ? found_kind::semicolon_parting : found_kind::nothing_more;
    }
    if (found[0] != ',') return found_kind::nothing_more;
    std::string_view first = stop.pair.first;
    if (groups_by_points(first) && all_digits(after)) return found_kind::point_grouping;
    if (first.find_first_of(".eE") != std::string::npos && begins_number(after)) return found_kind::comma_parting;
    // Digits before the comma that no digit grouping writes: a zero first
    // ("0,125"), or more than three.
    std::string_view whole = whole_digits(first);
    bool groupable = first.empty() || (!whole.empty() && whole.size() <= 3 && whole[0] != '0');
    if (groupable && groups_of_three(after, found.size() > NUMBER_SHOWN)) {
        // A last group with no point after it could be decimals as well.
        return after.size() == 3 ? found_kind::comma_either : found_kind::comma_grouping;
    }
    return !after.empty() && is_digit(after[0]) ? found_kind::decimal_comma : found_kind::nothing_more;
}

// What the input holds, where that says more than where the copy stopped.
input_kind kind_of_input(std::string_view start, size_t section, const section_outcome& stop,
                         const search_notes& notes)
{
    if (looks_like_utf16(start)) return input_kind::utf16;
    // Whatever stood before it, the file ended at a Ctrl-Z: that is told.
    if (stop.ctrl_z) return input_kind::text;
    if (section != 0 || stop.expected != expectation::marker || notes.token_seen) return input_kind::text;
    if (start.empty()) return input_kind::empty;
    return notes.nonzero_seen ? input_kind::no_text : input_kind::zero_bytes;
}

}  // namespace daqsplit
