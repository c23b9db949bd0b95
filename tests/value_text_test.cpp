#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "random_texts.h"
#include "reference_rules.h"
#include "text_stream/text_input.h"
#include "text_stream/text_output.h"
#include "value_text/digit_reprint.h"
#include "value_text/printed_digits.h"
#include "value_text/value_text.h"

namespace daqsplit {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

std::uint64_t bits(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

std::string hex(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

std::string rest_of(text_input& in)
{
    std::string rest;
    for (int c = in.peek(); c != text_input::END; c = in.peek()) {
        in.take();
        rest += static_cast<char>(c);
    }
    return rest;
}

enum class state { good, failed, failed_and_ended };

state state_of(const text_input& in)
{
    if (in.good()) return state::good;
    EXPECT_TRUE(in.failed());
    return in.ended() ? state::failed_and_ended : state::failed;
}

std::string printed(double v)
{
    char text[VALUE_TEXT_ROOM];
    size_t length = format_value(v, text);
    EXPECT_LE(length, VALUE_TEXT_MAX);
    return std::string(text, length);
}

double read_text(const std::string& text)
{
    text_input in(text);
    double v = 0;
    read_value(in, v);
    return v;
}

constexpr double UNCHANGED = 99;

TEST(ReadValue, EdgeCases)
{
    // What a read leaves: `unread`, the rest of a good stream; `taken`, the
    // characters a read took before it failed, told by the position of the
    // failed stream, which hands out nothing more. A read that met the end
    // took everything.
    struct {
        const char* text;
        double value;
        state after;
        const char* unread;
        size_t taken;
    } const cases[] = {
        {"42 ", 42, state::good, " ", 2},
        {" \t\n7#", 7, state::good, "#", 4},
        {"-7.25e+2,", -725, state::good, ",", 8},
        {"+.5#", 0.5, state::good, "#", 3},
        {"5.#", 5, state::good, "#", 2},
        {"1.e5#", 100000, state::good, "#", 4},
        {"1E-3#", 0.001, state::good, "#", 4},
        {"007#", 7, state::good, "#", 3},
        {"0x1A", 0, state::good, "x1A", 1},
        {"1.5-2.5", 1.5, state::good, "-2.5", 3},
        {"1.2.3", 1.2, state::good, ".3", 3},
        {"1e5.5", 100000, state::good, ".5", 3},
        {"1,2", 1, state::good, ",2", 1},
        {"-0#", -0.0, state::good, "#", 2},
        {"12", 12, state::good, "", 2},
        {"1e999#", INF, state::good, "#", 5},
        {"-1e999#", -INF, state::good, "#", 6},
        {"1.8e308#", INF, state::good, "#", 7},
        {"1e-400#", 0, state::good, "#", 6},
        {"-1e-999#", -0.0, state::good, "#", 7},
        // The squared powers round up: the products pass the largest double,
        // even for the shortest text of the largest double itself.
        {"1.797693134862315e308#", INF, state::good, "#", 21},
        {"1.7976931348623157e308#", INF, state::good, "#", 22},
        {"1.79769313486231e308#", 0x1.fffffffffffe7p+1023, state::good, "#", 20},
        {"4.9406564584124654e-324#", 0x1p-1074, state::good, "#", 23},
        {"1e-320#", 2024 * 0x1p-1074, state::good, "#", 6},
        {"INF", 0, state::failed, "", 0},
        {"nan", 0, state::failed, "", 0},
        {"e5", 0, state::failed, "", 0},
        {",5", 0, state::failed, "", 0},
        {"  ,5", 0, state::failed, "", 2},
        {"- #", 0, state::failed, "", 1},
        {"- 5", 0, state::failed, "", 1},
        {". #", 0, state::failed, "", 1},
        {".e5", 0, state::failed, "", 1},
        {"1e #", 0, state::failed, "", 2},
        {"1e+x", 0, state::failed, "", 3},
        {"-", 0, state::failed_and_ended, "", 1},
        {"1e", 0, state::failed_and_ended, "", 2},
        {" \n\t ", UNCHANGED, state::failed_and_ended, "", 4},
        {"", UNCHANGED, state::failed_and_ended, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        text_input in(c.text);
        in.peek();
        const unsigned char* start = in.held_begin();
        double v = UNCHANGED;
        read_value(in, v);
        EXPECT_EQ(bits(v), bits(c.value)) << hex(v) << " instead of " << hex(c.value);
        EXPECT_EQ(state_of(in), c.after);
        if (c.after == state::failed) {
            EXPECT_EQ(static_cast<size_t>(in.held_begin() - start), c.taken);
        }
        EXPECT_EQ(rest_of(in), c.unread);
    }
}

TEST(ReadValue, StaysFailedAfterAFailure)
{
    text_input in("1,2 3");
    double v = 0;
    read_value(in, v);
    EXPECT_EQ(v, 1);
    read_value(in, v);  // the comma is not white space
    EXPECT_TRUE(in.failed());
    EXPECT_EQ(bits(v), bits(0.0));
    v = 5;
    read_value(in, v);
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(in.failed());
}

TEST(ReadValue, LongDigitStringsNeverOverflowAnything)
{
    // 400 digits pass the largest double while gathering; 500 zeros after
    // the point scale a small whole part; a huge exponent saturates.
    std::string many_digits(400, '9');
    EXPECT_EQ(read_text(many_digits), INF);
    EXPECT_EQ(read_text("0." + std::string(500, '0') + "1e502"), 10);
    EXPECT_EQ(read_text("1e" + std::string(40, '9')), INF);
    EXPECT_EQ(read_text("1e-" + std::string(40, '9')), 0);
    EXPECT_EQ(read_text("0e" + std::string(40, '9')), 0);
}

TEST(WriteValue, PrintedForms)
{
    struct {
        double value;
        const char* text;
    } const cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {0.5, "0.5"},
        {-1.5, "-1.5"},
        {100, "100"},
        {100000, "100000"},
        {123456, "123456"},
        {1234567, "1.23457e+06"},
        {123456789, "1.23457e+08"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {0.000123456789, "0.000123457"},
        {1e-9, "1e-09"},
        {1.5e10, "1.5e+10"},
        {-0.00225, "-0.00225"},
        {3.14159265, "3.14159"},
        {0.1 + 0.2, "0.3"},
        {999999.4, "999999"},
        {999999.5, "1e+06"},
        {123456.5, "123456"},
        {123457.5, "123458"},
        {1234565, "1.23456e+06"},
        {1234575, "1.23458e+06"},
        {1e100, "1e+100"},
        {DBL_MAX, "1.79769e+308"},
        {0x1p-1074, "4.94066e-324"},
        {INF, "+INF"},
        {-INF, "-INF"},
        {std::nan(""), "+NAN"},
        {-std::nan(""), "-NAN"},
        {-1.23456789e-308, "-1.23457e-308"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(printed(c.value), c.text);
    }
}

TEST(WriteValue, ReadTextsPrintRounded)
{
    struct {
        const char* text;
        const char* printed;
    } const cases[] = {
        {"1e-320", "9.99989e-321"},
        {"1.23456789", "1.23457"},
        {"-0.000123456", "-0.000123456"},
        {"-0", "0"},
        {"-1e999", "-INF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(printed(read_text(c.text)), c.printed);
    }
}

TEST(WriteValue, AppendsTheTextAlone)
{
    std::string sink;
    text_output out(&sink);
    write_value(out, -2.5);
    write_value(out, 1e-9);
    out.flush();
    EXPECT_EQ(sink, "-2.51e-09");
}

// Random texts over the whole syntax: short and long digit strings, points
// anywhere, exponents far beyond the range of a double.
TEST(ReadValue, MatchesTheLiteralRuleBitForBit)
{
    // One long stream of texts, delivered in blocks whose ends fall inside
    // numbers, as a file's reads would.
    std::mt19937_64 rng(20261222);
    std::vector<std::string> texts;
    std::string stream;
    for (int i = 0; i < 300000 * TEST_SCALE; ++i) {
        texts.push_back(random_number_text(rng));
        stream += texts.back();
        stream += (i % 3 == 0) ? "\n" : " ";
    }
    text_input in(stream, 4093);
    for (const std::string& text : texts) {
        double got = 0;
        read_value(in, got);
        ASSERT_TRUE(in.good()) << text;
        double want = reference::read(text);
        ASSERT_EQ(bits(got), bits(want)) << text << ": " << hex(got) << " instead of " << hex(want);
    }
}

TEST(ReadValue, AgreesWithCorrectRoundingOnShortTextsButRarely)
{
    // Up to 15 significant digits and small scales: the nearest double,
    // except where the second rounding lands one unit away.
    std::mt19937_64 rng(7);
    const int total = 400000;
    std::vector<std::string> texts;
    std::string stream;
    for (int i = 0; i < total; ++i) {
        int digits = std::uniform_int_distribution<int>(1, 15)(rng);
        std::uint64_t a = std::uniform_int_distribution<std::uint64_t>(1, 999999999999999)(rng);
        std::string text = std::to_string(a).substr(0, static_cast<size_t>(digits));
        text += "e" + std::to_string(std::uniform_int_distribution<int>(-22, 22)(rng));
        texts.push_back(text);
        stream += text + " ";
    }
    text_input in(stream);
    int one_unit_off = 0;
    for (const std::string& text : texts) {
        double got = 0;
        read_value(in, got);
        ASSERT_TRUE(in.good()) << text;
        double want = std::strtod(text.c_str(), nullptr);
        if (got == want) continue;
        ASSERT_EQ(std::llabs(static_cast<long long>(bits(got) - bits(want))), 1) << text;
        ++one_unit_off;
    }
    std::printf("%d of %d texts one unit away from the nearest double\n", one_unit_off, total);
    EXPECT_LT(one_unit_off, total / 2000);
}

TEST(ReprintValue, GivesWhatReadingAndPrintingGive)
{
    // Texts in every form, many of the plain kind printed from their own
    // digits, and ties and long digit strings that go by the rule, read
    // from two streams side by side: one by the shortcut where it applies,
    // one by the rule alone. Blocks end inside numbers, where it must
    // decline.
    std::mt19937_64 rng(11);
    std::vector<std::string> texts;
    std::string stream;
    for (int i = 0; i < 300000 * TEST_SCALE; ++i) {
        std::string text = random_number_text(rng);
        if (i % 5 == 0) text = std::to_string(rng() % 1000000) + "5" + (i % 10 == 0 ? "e-3" : "");
        texts.push_back(text);
        stream += text + (i % 2 ? "\t" : "\r\n");
    }
    text_input shortcut(stream, 4093);
    text_input rule(stream, 4093);
    int reprinted = 0;
    for (const std::string& text : texts) {
        char fast[VALUE_TEXT_ROOM];
        size_t length = reprint_value(shortcut, fast);
        if (length > 0) {
            ++reprinted;
        } else {
            double v = 0;
            read_value(shortcut, v);
            length = format_value(v, fast);
        }
        double v = 0;
        read_value(rule, v);
        ASSERT_TRUE(shortcut.good() && rule.good()) << text;
        ASSERT_EQ(std::string(fast, length), printed(v)) << text << " read as " << hex(v);
        ASSERT_EQ(shortcut.peek(), rule.peek()) << text;
        ASSERT_EQ(shortcut.line(), rule.line()) << text;
    }
    // Printed by the rule: more digits than the text's own printing takes.
    const std::string long_ones[] = {"6e31031051111112 ", "1." + std::string(30, '3') + " ", std::string(40, '7') + " "};
    for (const std::string& text : long_ones) {
        text_input in(text);
        in.peek();
        char fast[VALUE_TEXT_ROOM];
        size_t length = reprint_value(in, fast);
        EXPECT_EQ(std::string(fast, length), printed(read_text(text))) << text;
        EXPECT_EQ(in.peek(), ' ') << text;
    }
    std::printf("%d of %zu texts reprinted from their digits\n", reprinted, texts.size());
    EXPECT_GT(reprinted, static_cast<int>(texts.size() / 4));
}

// A number of `count` significant digits, a point somewhere in them or
// none, leading zeros now and then, and an exponent anywhere in range.
std::string long_number_text(std::mt19937_64& rng, std::string digits)
{
    std::string text = rng() % 3 == 0 ? "-" : "";
    if (rng() % 4 == 0) digits.insert(0, std::string(1 + rng() % 6, '0'));
    size_t point = rng() % (digits.size() + 2);
    if (point <= digits.size()) digits.insert(point, ".");
    text += digits;
    if (rng() % 5 != 0) text += ((rng() & 1) ? "e" : "E") + std::to_string(static_cast<int>(rng() % 661) - 330);
    return text;
}

TEST(ReprintValue, LongDigitStringsAndNearTiesGiveWhatTheRuleGives)
{
    // Digit counts 1 to 40 at random, and texts whose digits after the
    // sixth lie within 10^-7 to 10^-19 of a half, on either side or on it:
    // the shortcut prints its own digits only where they fix the result,
    // and declines elsewhere. Both are counted.
    std::mt19937_64 rng(20);
    std::uniform_int_distribution<int> digit('0', '9');
    auto random_digits = [&](size_t n) {
        std::string d(1, static_cast<char>('1' + rng() % 9));
        while (d.size() < n) d += static_cast<char>(digit(rng));
        return d;
    };
    const int count = 200000 * TEST_SCALE;
    std::vector<std::string> texts;
    std::string stream;
    for (int i = 0; i < count; ++i) {
        std::string digits;
        if (i % 2 == 1) {
            // Six digits, then a half: 5000..., 4999..., or exactly 5,
            // and then more digits or none.
            digits = random_digits(6);
            size_t zeros = rng() % 13;
            switch (rng() % 3) {
            case 0: digits += "5" + std::string(zeros, '0') + random_digits(1 + rng() % 6); break;
            case 1: digits += "4" + std::string(zeros, '9') + std::to_string(rng() % 9); break;
            default: digits += "5" + std::string(zeros, '0'); break;
            }
        } else {
            digits = random_digits(1 + rng() % 40);
        }
        texts.push_back(long_number_text(rng, digits));
        stream += texts.back() + "\n";
    }
    // Read side by side: one by the shortcut, one by the rule alone.
    text_input shortcut(stream);
    text_input rule(stream);
    int near_ties = 0;
    int near_ties_reprinted = 0;
    int reprinted = 0;
    for (int i = 0; i < count; ++i) {
        const std::string& text = texts[static_cast<size_t>(i)];
        char fast[VALUE_TEXT_ROOM];
        size_t length = reprint_value(shortcut, fast);
        if (length == 0) {
            double v = 0;
            read_value(shortcut, v);
            length = format_value(v, fast);
        }
        double v = 0;
        read_value(rule, v);
        ASSERT_EQ(std::string(fast, length), printed(v)) << text << " read as " << hex(v);
        ASSERT_EQ(shortcut.peek(), rule.peek()) << text;
        // As a stream holds it: a zero byte at the end, and more readable.
        std::string held = text + "\n" + std::string(16, '\0');
        char* end = fast;
        auto begin = reinterpret_cast<const unsigned char*>(held.c_str());
        bool from_digits = reprint_long(begin, begin + text.size() + 1, end) != nullptr;
        bool near_tie = i % 2 == 1;
        reprinted += from_digits;
        near_ties += near_tie;
        near_ties_reprinted += near_tie && from_digits;
    }
    std::printf("%d of %d texts printed from their digits; of %d near ties, %d\n", reprinted, count, near_ties,
                near_ties_reprinted);
    EXPECT_GT(reprinted, count / 3);
    EXPECT_GT(near_ties_reprinted, near_ties / 8);
    EXPECT_LT(near_ties_reprinted, near_ties / 2);
}

TEST(ReprintValue, StopsWhereReadingStopsOrDeclines)
{
    // Shapes at the edges of the usual one: the text the shortcut gives,
    // "" where it must decline and take nothing, and the character it
    // leaves next.
    struct case_ {
        const char* text;
        const char* printed;
        char next;
    };
    const case_ cases[] = {
        {"1.5x ", "1.5", 'x'},
        {"12.e3 ", "12000", ' '},
        {"5. ", "5", ' '},
        {"\t .5\n", "0.5", '\n'},
        {"-0012.50E+001 ", "-125", ' '},
        {"+1.23456789e-5 ", "1.23457e-05", ' '}, // eight fraction digits
        {"123456789.5 ", "1.23457e+08", ' '},    // nine whole digits
        {"2e0001 ", "20", ' '},                  // four exponent digits
        {"-1.849061269410016433e-05 ", "-1.84906e-05", ' '},  // numpy's 19 digits
        {"0.000012345 ", "1.2345e-05", ' '},
        {"123456789 ", "1.23457e+08", ' '},
        {"1.2345650000000000001e+07 ", "1.23456e+07", ' '},   // 10^-19 past a tie: the rule's text
        {"1e+ ", "", '1'},
        {"1e ", "", '1'},
        {"-.e5 ", "", '-'},
        {". ", "", '.'},
        {"+-1 ", "", '+'},
        {"1.5", "", '1'},  // may go on in the next block
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.text);
        text_input in(c.text);
        in.peek();  // the shortcut takes only what the stream holds
        char text[VALUE_TEXT_ROOM];
        size_t length = reprint_value(in, text);
        EXPECT_EQ(std::string(text, length), c.printed);
        EXPECT_EQ(in.peek(), static_cast<unsigned char>(c.next));
    }
}

double random_double(std::mt19937_64& rng)
{
    for (;;) {
        std::uint64_t b = rng();
        double v;
        std::memcpy(&v, &b, sizeof v);
        if (std::isfinite(v) && v != 0) return v;
    }
}

// Doubles right at and beside 6-digit halfway points, where the extended
// scaling decides the rounding.
double near_halfway(std::mt19937_64& rng)
{
    long m = std::uniform_int_distribution<long>(100000, 999999)(rng) * 10 + 5;
    int e = std::uniform_int_distribution<int>(-320, 300)(rng);
    double v = std::strtod((std::to_string(m) + "e" + std::to_string(e)).c_str(), nullptr);
    for (int step = static_cast<int>(rng() % 5) - 2; step != 0; step += step > 0 ? -1 : 1) {
        v = std::nextafter(v, step > 0 ? INF : 0);
    }
    return v;
}

TEST(WriteValue, MatchesTheLiteralRule)
{
    std::mt19937_64 rng(1);
    for (int i = 0; i < 300000 * TEST_SCALE; ++i) {
        double v = (i & 1) ? random_double(rng) : near_halfway(rng);
        ASSERT_EQ(printed(v), reference::print(v)) << hex(v);
    }
    // Every binary exponent, at both ends of its range.
    for (int e = -1074; e <= 1023; ++e) {
        for (double v : {std::ldexp(1.0, e), std::nextafter(std::ldexp(1.0, e + 1), 0)}) {
            if (!std::isfinite(v)) continue;
            ASSERT_EQ(printed(v), reference::print(v)) << hex(v);
        }
    }
}

TEST(WriteValue, EverySixDigitsPrintAsThemselves)
{
    // Both notations, for every m; trailing zeros go, with a point left alone.
    for (std::uint32_t m = 100000; m < 1000000; ++m) {
        std::string digits = std::to_string(m);
        std::string kept = digits.substr(0, digits.find_last_not_of('0') + 1);
        auto after = [&](size_t whole) { return kept.size() > whole ? "." + kept.substr(whole) : std::string(); };
        char text[VALUE_TEXT_ROOM];
        ASSERT_EQ(std::string(text, put_six_digits(text, false, m, 7)), kept.substr(0, 1) + after(1) + "e+07");
        ASSERT_EQ(std::string(text, put_six_digits(text, true, m, 2)), "-" + digits.substr(0, 3) + after(3));
    }
}

// How far the exact decimal value of x lies from a 6-digit halfway point,
// in units of the 6th digit.
double distance_from_halfway(double x)
{
    char exact[80];
    std::snprintf(exact, sizeof exact, "%.45e", std::fabs(x));
    std::string tail = std::string("0.") + std::string(exact + 7, exact + 40);
    return std::fabs(std::strtod(tail.c_str(), nullptr) - 0.5);
}

TEST(WriteValue, AgreesWithPercentGExceptNearHalfway)
{
    std::mt19937_64 rng(2);
    int differing = 0;
    for (int i = 0; i < 300000; ++i) {
        double v = (i & 1) ? random_double(rng) : near_halfway(rng);
        char expected[32];
        std::snprintf(expected, sizeof expected, "%.6g", v);
        if (printed(v) == expected) continue;
        ++differing;
        EXPECT_LT(distance_from_halfway(v), 1e-9) << hex(v) << " printed " << printed(v) << ", %g " << expected;
    }
    std::printf("%d values printed otherwise than %%.6g, all next to a halfway point\n", differing);
}

}  // namespace
}  // namespace daqsplit

namespace daqsplit {
namespace {

TEST(NumberGrammar, TheThreeReadersAgreeWhereTheyAccept)
{
    // Each text, then a blank: whether the short and the long scan accept
    // it; read_value reads every one, and where a scan accepts, it ends
    // where read_value does.
    struct {
        const char* text;
        bool short_scan;
        bool long_scan;
    } cases[] = {
        {"12", true, true},
        {"-0.5", true, true},
        {"+.5", true, true},
        {"5.", true, true},
        {"2.3456789E-9", true, true},
        {"-1.500000e+01", true, true},
        {"1e300", true, true},
        {"1E1000", false, true},             // four exponent digits: the long one
        {"1e10000", false, false},           // five: read_value alone
        {"123456789", false, true},          // nine whole digits
        {"0.000000123", true, true},         // %.9f
        {"0.12345678901", false, true},      // eleven fraction digits
        {"1.234567890123456789e-05", false, true},  // numpy's %.18e
        {"7777777777777777777777777777777777777777", false, true},  // forty digits
    };
    for (const auto& c : cases) {
        std::string text = std::string(c.text) + " ";
        SCOPED_TRACE(text);
        text_input in(text);
        double v = 0;
        read_value(in, v);
        ASSERT_TRUE(in.good());
        auto read_to = static_cast<std::ptrdiff_t>(in.position());
        std::string held = text + std::string(1 + HELD_READABLE, '\0');
        auto begin = reinterpret_cast<const unsigned char*>(held.data());
        const unsigned char* end = begin + text.size();
        digits::number short_number;
        const unsigned char* short_end = digits::scan(begin, end, short_number);
        EXPECT_EQ(short_end != nullptr, c.short_scan);
        if (short_end != nullptr) {
            EXPECT_EQ(short_end - begin, read_to);
        }
        digits::long_number long_n;
        const unsigned char* long_end = digits::scan_long(begin, end, long_n);
        EXPECT_EQ(long_end != nullptr, c.long_scan);
        if (long_end != nullptr) {
            EXPECT_EQ(long_end - begin, read_to);
        }
    }
}

TEST(PlainNumber, TheUsualShapeTakesUpToTenFractionDigits)
{
    // `%.9f` amperes and `%.3f` volts take the short path; longer
    // fractions, and digits the rule would not gather exactly, the long one.
    struct {
        const char* text;
        bool usual;
    } cases[] = {
        {"0.000000123 ", true},      {"-1.234567890 ", true},       {"12.1234567 ", true},
        {"0.1234567890 ", true},     {"0.12345678901 ", false},     {"12345678.1234567890 ", false},
        {"1234567.123456789 ", true}, {"12345678.123456789 ", false}, {"-2.0000000000e+01 ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        size_t n = std::strlen(c.text);
        std::string held = c.text + std::string(1 + HELD_READABLE, '\0');
        auto begin = reinterpret_cast<const unsigned char*>(held.data());
        digits::number number;
        EXPECT_EQ(digits::scan(begin, begin + n, number) != nullptr, c.usual);
    }
}

// A text and whether a path that reads at fixed places takes it.
struct fixed_place_case {
    const char* text;
    bool taken;
};

// Each text, then a blank, as a stream holds it, through `reprint` after
// its sign: where taken, read to its end and printed as the rule prints
// it; and declined where it reaches the end of what is held.
template <typename Reprint, size_t N>
void check_fixed_places(Reprint reprint, const fixed_place_case (&cases)[N])
{
    for (const auto& c : cases) {
        std::string text = std::string(c.text) + " ";
        SCOPED_TRACE(text);
        std::string held = text + std::string(1 + HELD_READABLE, '\0');
        auto begin = reinterpret_cast<const unsigned char*>(held.data());
        const unsigned char* end = begin + text.size();
        bool negative;
        const unsigned char* digits = digits::skip_sign(begin, negative);
        char fast[VALUE_TEXT_ROOM];
        char* fast_end = fast;
        const unsigned char* next = reprint(digits, end, negative, fast_end);
        EXPECT_EQ(next != nullptr, c.taken);
        if (next != nullptr) {
            EXPECT_EQ(next, end - 1);
            EXPECT_EQ(std::string(fast, fast_end), printed(read_text(text)));
        }
        fast_end = fast;
        EXPECT_EQ(reprint(digits, end - 1, negative, fast_end), nullptr);
        EXPECT_EQ(fast_end, fast);
    }
}

TEST(ReprintHeldPair, TheDaqExponentialFormAtFixedPlaces)
{
    // `%.6E`, `%.7E` and `%g`, rounded as text: every count of fraction
    // digits, a tie, a carry through nines, the edges of fixed notation,
    // the letter's case and a plus sign.
    const fixed_place_case cases[] = {
        {"1.849061E-05", true},   {"-1.8490661E-05", true}, {"1.8490649e-05", true}, {"2.999999E+01", true},
        {"9.9999940E+05", true},  {"1.234565E+00", true},   {"1.2345650E+00", true}, {"1.2345651E+00", true},
        {"1.234567E-05", true},   {"1.234567E-04", true},   {"1.234567E+05", true},  {"1.234567E+06", true},
        {"1.000000E-00", true},   {"+1.500000E+01", true},  {"-4.500000E-99", true}, {"9.999999E+05", false},
        {"1.E+05", true},         {"2.5e-07", true},        {"1.23456E+00", true},   {"-1.84906e-05", true},
        {"9.9999995E+05", false}, {"0.000000E+00", false},  {"3e-05", false},        {"1.23456789E+00", false},
        {"1.234567E+100", false}, {"1.234567E5", false},    {"1.234567E+5", false},  {"1.234567X+05", false},
    };
    check_fixed_places(reprint_daq_exponential, cases);
    // More than ten digits after the point: handed on to the long numbers'
    // path at once.
    std::string numpy = "2.000000000000000000e+01 " + std::string(1 + HELD_READABLE, '\0');
    auto begin = reinterpret_cast<const unsigned char*>(numpy.data());
    char text[VALUE_TEXT_ROOM];
    char* text_end = text;
    EXPECT_EQ(reprint_daq_exponential(begin, begin + 25, false, text_end), begin);
    EXPECT_EQ(text_end, text);
}

TEST(ReprintHeldPair, TheDaqFixedFormsAsTheyStand)
{
    // `%.3f`, `%.9f` and `%g` without an exponent, up to six significant
    // digits: trailing zeros, a zero of either sign, the edges of fixed
    // notation, ten fraction digits, and what needs rounding or has more
    // zeros than a word holds.
    const fixed_place_case cases[] = {
        {"19.875", true},        {"-20.000", true},      {"12", true},          {"-0.000", true},
        {"-0", true},            {"0.000000000", true},  {"0.125", true},       {"0.1234560", true},
        {"0.0001", true},        {"0.000123456", true},  {"0.00001", true},     {"-0.000018491", true},
        {"0.000000010", true},   {"0.0000000123", true}, {"999999", true},      {"5.", true},
        {"+1.5", true},          {"100", true},          {"1234567", false},    {"0.1234567", false},
        {"1.000001", false},     {"00.5", false},        {".5", false},         {"1.5e3", false},
        {"0.00000000012", false}, {"0.12345678901", false},
    };
    check_fixed_places(reprint_daq_fixed, cases);
}

TEST(ReprintHeldPair, ReadsNoFurtherThanTheHeldTextAllows)
{
    // Each text in a buffer of exactly the room the held text promises, so
    // that AddressSanitizer sees any load past it.
    const char* const texts[] = {"1.5 2",          "1 2.5",          "-1.500000E+00\t-1.2332979E-09",
                                 "1 2.1234567",    "1 2.123456789012345", "1 -2.0000000000000000e+01",
                                 "1 5.",           "1 7e5",          "-19.875\t-0.000018491",
                                 "1 0.0000000123", "1 2.5e-07"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        size_t n = std::strlen(text);
        std::unique_ptr<unsigned char[]> held(new unsigned char[n + HELD_READABLE]());
        std::memcpy(held.get(), text, n);
        char printed[2 * VALUE_TEXT_ROOM + 1];
        // The second number reaches the end, so it may go on: declined.
        EXPECT_EQ(reprint_held_pair(held.get(), held.get() + n, ',', printed).read, nullptr);
    }
}

}  // namespace
}  // namespace daqsplit
