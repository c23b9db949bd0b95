#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "system/sys_io.h"
#include "text_stream/char_class.h"
#include "text_stream/text_input.h"
#include "text_stream/text_output.h"

namespace daqsplit {
namespace {

std::string drain(text_input& in)
{
    std::string out;
    for (int c = in.get(); c != text_input::END; c = in.get()) out += static_cast<char>(c);
    return out;
}

TEST(CharClass, EveryByteInTheClassesTheReadersShare)
{
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(is_digit(c), c >= '0' && c <= '9');
        EXPECT_EQ(is_white_space(c), c == ' ' || (c >= 9 && c <= 13));
        EXPECT_EQ(is_separator(c), c <= 32 || c >= 128);
        EXPECT_EQ(is_section_separator(c), c != 0 && is_separator(c));
        // The word test, with the byte after 0 to 7 digits and before others.
        for (int digits = 0; digits < 8; ++digits) {
            // The bytes after the replaced one stay digits, so a count that ran on past the first
            // non-digit would show. With digits = 3 and 'x' the word is 123x5678 and 3 is
            // expected; with '0' there all 8 are digits.
            unsigned char word[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
            word[digits] = static_cast<unsigned char>(c);
            int expected = is_digit(c) ? 8 : digits;
            EXPECT_EQ(leading_digits(load_word(word)), expected) << "after " << digits << " digits";
        }
    }
}

TEST(CharClass, WhereANumberBegins)
{
    struct {
        const char* text;
        bool begins;
    } const cases[] = {
        {"1", true},   {"-1", true}, {"+.5", true}, {".5", true},  {"-.5", true}, {"-", false},
        {"-x", false}, {".", false}, {"+-1", false}, {"..5", false}, {"e5", false}, {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No length is passed: the string's closing zero byte is what tells "-" and "" from the
        // start of a number.
        EXPECT_EQ(begins_number(reinterpret_cast<const unsigned char*>(c.text)), c.begins);
    }
}

TEST(TextInput, TranslatesLikeTextModeWhereverBlocksEnd)
{
    // The literal with \x1a is split in two because c and d are hex digits and would be taken into
    // the escape.
    struct {
        // Strings, not pointers: the last case begins with a zero byte, which would end a C
        // string.
        std::string raw;
        std::string delivered;
    } const cases[] = {
        {"a\r\nb", "a\nb"},
        {"a\rb", "a\nb"},  // a lone CR is a line end too
        {"a\r\r\nb", "a\n\nb"},
        {"\r\n\r\n", "\n\n"},
        {"\r", "\n"},
        {"\n\r", "\n\n"},
        {"ab\x1a" "cd", "ab"},
        {"\x1a\r\n", ""},
        {"a\r\x1a\n", "a\n"},
        {std::string("\0\x7f\x80\xff", 4), std::string("\0\x7f\x80\xff", 4)},
    };
    for (const auto& c : cases) {
        // Pieces of 1 part every CR from its LF, 2 and 3 part some of them, and 1000 holds each
        // text whole.
        for (size_t piece : {1, 2, 3, 1000}) {
            SCOPED_TRACE(::testing::PrintToString(c.raw) + " in pieces of " + std::to_string(piece));
            text_input in(c.raw, piece);
            EXPECT_EQ(drain(in), c.delivered);
        }
    }
}

// Text mode written out plainly, as the yardstick for the block translation.
std::string text_mode(const std::string& raw)
{
    std::string out;
    for (size_t i = 0; i < raw.size() && raw[i] != '\x1a'; ++i) {
        if (raw[i] != '\r') {
            out += raw[i];
            continue;
        }
        out += '\n';
        // The LF of a CR LF is skipped, so the pair gives one line feed. In "a\r\r\nb" the first
        // CR stands alone and the second takes the LF along: "a\n\nb".
        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    }
    return out;
}

TEST(TextInput, TranslatesAndCountsLongRandomTextsLikePlainTextMode)
{
    std::mt19937 rng(3);
    const char alphabet[] = {'a', 'b', '\r', '\n', '\r', ' ', '\0'};
    for (int round = 0; round < 3000; ++round) {
        // One text in three has long lines, which are copied in many
        // pieces; one in three CR LF line ends, the lines mostly 16 bytes
        // or longer, so that their ends fall on every place of a 16-byte
        // step, now and then a lone CR or a short line among them.
        bool long_lines = round % 3 == 1;
        std::string raw;
        if (round % 3 == 2) {
            while (raw.size() < 2000) {
                raw += std::string(rng() % 8 == 0 ? rng() % 16 : 16 + rng() % 30, 'a');
                raw += rng() % 50 == 0 ? "\r" : "\r\n";
            }
        } else {
            raw.assign(rng() % (long_lines ? 3000 : 300), 'x');
            for (char& c : raw) c = !long_lines || rng() % 60 == 0 ? alphabet[rng() % sizeof alphabet] : 'a';
        }
        if (rng() % 4 == 0 && !raw.empty()) raw[rng() % raw.size()] = '\x1a';
        size_t piece = round % 3 == 0 ? SIZE_MAX : 1 + rng() % 17;
        SCOPED_TRACE(::testing::PrintToString(raw) + " in pieces of " + std::to_string(piece));
        text_input in(raw, piece);
        std::string expected = text_mode(raw);
        ASSERT_EQ(drain(in), expected);
        EXPECT_EQ(in.line(), 1 + std::count(expected.begin(), expected.end(), '\n'));
    }
}

TEST(TextInput, LooksWithoutMeetingTheEndAndTakingMeetsIt)
{
    text_input in("x");
    EXPECT_EQ(in.get(), 'x');
    EXPECT_EQ(in.peek(), text_input::END);
    // Looking gives END yet leaves the stream good; only the get below makes it ended.
    EXPECT_TRUE(in.good());
    EXPECT_EQ(in.get(), text_input::END);
    EXPECT_TRUE(in.ended());
    EXPECT_FALSE(in.failed());
}

TEST(TextInput, FailedStreamYieldsNothingMore)
{
    text_input in("abc");
    EXPECT_EQ(in.get(), 'a');
    // 'b' and 'c' are still unread here and must not come out any more.
    in.mark_failed();
    EXPECT_EQ(in.peek(), text_input::END);
    EXPECT_FALSE(in.good());
}

TEST(TextInput, CountsLinesOfTheNextCharacter)
{
    // CR LF, a lone CR and LF all end lines; a line feed belongs to the
    // line it ends.
    const std::string text = "ab\r\nc\rd\ne";
    // One entry for each delivered character, not for each raw byte: the nine bytes come out as a,
    // b, LF, c, LF, d, LF, e.
    const long lines[] = {1, 1, 1, 2, 2, 3, 3, 4};
    for (size_t piece : {1, 4, 100}) {
        SCOPED_TRACE(piece);
        text_input in(text, piece);
        for (long expected : lines) {
            EXPECT_EQ(in.line(), expected);
            in.get();
        }
        EXPECT_EQ(in.get(), text_input::END);
    }
}

// Replaces the system calls for the lifetime of a test.
class fake_system : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so no replaced call reaches the next test.
    void TearDown() override { sys = real_sys_io(); }
};

int reads = 0;
const char* read_script[3];

TEST_F(fake_system, EndOfInputIsFinalAndOutputGoesFirst)
{
    // A console that delivers "hi", then reports the end, then would
    // deliver more if it were asked again.
    static std::string written;
    written.clear();
    reads = 0;
    read_script[0] = "hi";
    // An empty piece makes the fake read return 0, which is how read reports the end of input.
    read_script[1] = "";
    read_script[2] = "late";
    sys.read = [](int, void* buf, size_t) -> ssize_t {
        EXPECT_EQ(written, "prompt\r\n") << "output must be out before the console is read";
        std::string piece = read_script[reads++];
        // The buffer's size is ignored, so the scripted pieces must stay short.
        piece.copy(static_cast<char*>(buf), piece.size());
        return static_cast<ssize_t>(piece.size());
    };
    sys.write = [](int, const void* buf, size_t n) -> ssize_t {
        written.append(static_cast<const char*>(buf), n);
        return static_cast<ssize_t>(n);
    };
    text_output out(1);
    text_input in(0, &out);
    // No flush follows: the reader, which was given out, has to see to it before its first read.
    out.write("prompt\n");
    EXPECT_EQ(drain(in), "hi");
    EXPECT_EQ(in.peek(), text_input::END);
    // One read for "hi" and one for the end; the peek after the end must not ask for "late".
    EXPECT_EQ(reads, 2);
}

TEST_F(fake_system, ReadErrorEndsInputAndIsKept)
{
    sys.read = [](int, void*, size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    text_input in(3);
    EXPECT_EQ(in.get(), text_input::END);
    EXPECT_EQ(in.error(), EIO);
}

TEST(TextOutput, StoresLineFeedsAsCrLfAndNothingElseChanges)
{
    std::string sink;
    text_output out(&sink);
    out.write("a\nb\r");
    // The CR written just before stays as it is and this line feed brings its own, hence CR CR LF
    // in the sink.
    out.put('\n');
    out.write_raw("\t\x1a", 2);
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(sink, "a\r\nb\r\r\n\t\x1a");
}

TEST(TextOutput, LargeTextArrivesWhole)
{
    std::string sink;
    text_output out(&sink);
    std::string big(200000, 'x');
    // The single characters on either side would show the large text overtaking what was waiting,
    // or losing bytes at its edges.
    out.write_raw("<", 1);
    out.write_raw(big.data(), big.size());
    out.write_raw(">", 1);
    out.flush();
    EXPECT_EQ(sink, "<" + big + ">");
}

TEST_F(fake_system, WriteFailureIsKeptAndLaterTextDiscarded)
{
    static int writes;
    writes = 0;
    sys.write = [](int, const void*, size_t) -> ssize_t {
        ++writes;
        errno = ENOSPC;
        return -1;
    };
    text_output out(1);
    out.write("first\n");
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(out.error(), ENOSPC);
    out.write("second\n");
    EXPECT_FALSE(out.flush());
    // The second text must not be tried at all, though its flush still reports the failure.
    EXPECT_EQ(writes, 1);
}

TEST_F(fake_system, WritesOutEarlyWhatWasHandedOnInOrder)
{
    // Every byte handed on is asked out once, in order, in steps of
    // megabytes; a refused request changes nothing else.
    static std::int64_t written;
    static std::vector<std::pair<std::int64_t, std::int64_t>> asked;
    written = 0;
    asked.clear();
    sys.write = [](int, const void*, size_t n) -> ssize_t {
        written += static_cast<std::int64_t>(n);
        return static_cast<ssize_t>(n);
    };
    sys.start_writeback = [](int, std::int64_t offset, std::int64_t n) {
        asked.emplace_back(offset, n);
        errno = ENOSYS;
        return -1;
    };
    text_output out(5);
    out.write_out_early();
    std::string line(1000, 'x');
    for (int i = 0; i < 20000; ++i) out.write_raw(line.data(), line.size());
    EXPECT_TRUE(out.flush());
    ASSERT_GE(asked.size(), 4u);
    std::int64_t next = 0;
    for (const auto& [offset, n] : asked) {
        // Each request starts where the last one ended, so there is neither a gap nor an overlap.
        EXPECT_EQ(offset, next);
        EXPECT_GE(n, 1 << 20);
        next += n;
    }
    EXPECT_LE(next, written);
    // The tail may stay unasked: of 20,000,000 bytes written, fewer than 8,388,608 may be left
    // over, so next must pass 11,611,392.
    EXPECT_GT(next, written - (8 << 20));
}

}  // namespace
}  // namespace daqsplit
