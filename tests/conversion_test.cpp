#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "conversion/file_names.h"
#include "conversion/marker_search.h"
#include "conversion/missing_blanks.h"
#include "conversion/number_count.h"
#include "conversion/section_copy.h"
#include "front_end/messages.h"
#include "generated_measurement.h"
#include "memory_conversion.h"
#include "random_texts.h"
#include "reference_rules.h"
#include "text_stream/text_input.h"
#include "text_stream/text_output.h"

namespace daqsplit {
namespace {

// The prefix goes in after the last directory separator, so data/run7 gives data/and_run7.txt and
// not and_data/run7.txt. Which characters separate directories depends on the platform, hence the
// two sets of backslash rows. A point in the base is kept: x.y becomes x.y.prb, since the ending
// is added and replaces nothing.
TEST(FileNames, PrefixGoesBeforeTheFileNamePart)
{
    struct {
        const char* base;
        const char* names[4];
    } const cases[] = {
        {"run7", {"run7.prb", "and_run7.txt", "caN_run7.txt", "caP_run7.txt"}},
        {"data/run7", {"data/run7.prb", "data/and_run7.txt", "data/caN_run7.txt", "data/caP_run7.txt"}},
        {"/lab/2026/x.y", {"/lab/2026/x.y.prb", "/lab/2026/and_x.y.txt", "/lab/2026/caN_x.y.txt",
                           "/lab/2026/caP_x.y.txt"}},
#ifdef _WIN32
        {"data\\run7", {"data\\run7.prb", "data\\and_run7.txt", "data\\caN_run7.txt", "data\\caP_run7.txt"}},
        {"c:\\lab/x", {"c:\\lab/x.prb", "c:\\lab/and_x.txt", "c:\\lab/caN_x.txt", "c:\\lab/caP_x.txt"}},
#else
        // A backslash is an ordinary file-name character here.
        {"data\\run7", {"data\\run7.prb", "and_data\\run7.txt", "caN_data\\run7.txt", "caP_data\\run7.txt"}},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        file_names names = make_file_names(c.base);
        EXPECT_EQ(names.measurement, c.names[0]);
        // Slot 0 of the row is the measurement file, so section i is compared with slot i + 1. The
        // rows therefore have to list the section names in the order of the section indices.
        for (size_t i = 0; i < SECTION_COUNT; ++i) EXPECT_EQ(names.sections[i], c.names[i + 1]);
    }
    // A long base must come through whole: 4 characters of prefix, 300 of base and 4 of ending
    // make a name of 308. Just the text is compared here, so it does not matter whether a file
    // system would take such a name.
    std::string long_base(300, 'b');
    EXPECT_EQ(make_file_names(long_base).sections[2], "caP_" + long_base + ".txt");
}

TEST(MarkerMatches, ComparesAPrefixByteForByte)
{
    // The length is that of the marker, not of the token. CathodeP against CathodeN differs in the
    // eighth byte alone, so a comparison one byte short would take one section for the other.
    // Tokens shorter than the marker, down to the empty one, must give no match.
    struct {
        const char* token;
        const char* marker;
        std::int16_t length;
        bool match;
    } const cases[] = {
        {"ANODE", "ANODE", 5, true},        {"ANODEX7", "ANODE", 5, true},
        {"ANODES", "ANODE", 5, true},       {"ANOD", "ANODE", 5, false},
        {"anode", "ANODE", 5, false},       {"xANODE", "ANODE", 5, false},
        {"CathodeP", "CathodeN", 8, false}, {"CathodeN\n1.5", "CathodeN", 8, true},
        {"", "ANODE", 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(marker_matches(c.token, c.marker, c.length), c.match);
    }
}

// What the tests look at after a conversion: the three section texts, the stop of the copying and
// the index of the section that failed. The index is -1 when everything was copied, and the tests
// check it before they rely on the stop.
struct conversion {
    std::array<std::string, SECTION_COUNT> sections;
    section_outcome outcome;
    int failed_section = -1;
};

// The conversion on one thread; read ahead by workers, in chunks small
// enough that the text spans several, it must come out the same.
conversion convert(const std::string& text, size_t piece = SIZE_MAX)
{
    // The conversion in memory is the reference, and the one with workers is held against it.
    // EXPECT_TRUE is needed here, because the ASSERT macros return without a value and so do not
    // compile in a function that returns one. A mismatch is thus reported and the caller's own
    // checks still run.
    memory_conversion done = convert_in_memory(text, piece);
    EXPECT_TRUE(same_conversion(convert_in_parallel(text, 2, 61, piece), done)) << "read by workers";
    conversion result{done.sections, done.outcome.stop};
    // The section index is taken over just for a conversion that was not copied; otherwise -1
    // stays and cannot be confused with section 0.
    if (!done.outcome.copied()) result.failed_section = static_cast<int>(done.outcome.section);
    return result;
}

// Completes a text whose ANODE section is under test with two sound sections, "3,4" and "5,6". The
// blank at its start matters: it ends the ':' token before it. With the line end alone, CathodeN
// would become part of that token and would not be found.
const std::string TAIL = " \nCathodeN 3 4 : \nCathodeP 5 6 :\n";

// Pairs are formed from the order of the numbers and not from the lines: "1\n2 3\n4" gives 1,2 and
// 3,4. Numbers are read and written anew, so 3e1 comes out as 30. Several rows turn on the cut of
// a token after 99 characters: ANODE and 94 more characters fill it exactly, and the 7 behind them
// is data. In the run of 150 characters, 99 times 'x' fill the first token, so the marker begins
// the next one.
TEST(CopySection, CopiesWellFormedFiles)
{
    struct {
        const char* why;
        std::string text;
        std::string anode;  // the CathodeN and CathodeP sections are "3,4" and "5,6"
    } const cases[] = {
        {"pairs two to a line", "head \nANODE \n1 2\n3 4\n:" + TAIL, "1,2\r\n3,4\r\n"},
        {"pairs across lines", "ANODE 1\n2 3\n4 :" + TAIL, "1,2\r\n3,4\r\n"},
        {"one to a line, tabs", "ANODE \n1\n2\t3\t4\n:" + TAIL, "1,2\r\n3,4\r\n"},
        {"CR LF line ends", "ANODE \r\n1 2\r\n3 4\r\n: \r\nCathodeN 3 4 : \r\nCathodeP 5 6 :", "1,2\r\n3,4\r\n"},
        {"a lone CR ends a line", "ANODE 1.5\r2.5\r:" + TAIL, "1.5,2.5\r\n"},
        {"marker glued to more text", "ANODEX7 1 2 :" + TAIL, "1,2\r\n"},
        {"first token that begins with the marker", "ANOD ANODES 1 2 :" + TAIL, "1,2\r\n"},
        {"separators up to the cut stay out of the data", "ANODE" + std::string(94, '\n') + "7 8 :" + TAIL, "7,8\r\n"},
        {"controls and high bytes between pairs", "ANODE 1 2\x01\x80\xfe 3 4 :" + TAIL, "1,2\r\n3,4\r\n"},
        {"leading separators", "\n\n \xe9 ANODE 1 2 :" + TAIL, "1,2\r\n"},
        {"zero bytes before a marker", std::string("head\0\0 ANODE 1 2 :", 19) + TAIL, "1,2\r\n"},
        {"':' right after the second value", "ANODE 1 2:" + TAIL, "1,2\r\n"},
        {"values glued by their signs", "ANODE 1.5-2.5 3e1+4 :" + TAIL, "1.5,-2.5\r\n30,4\r\n"},
        {"only the first ANODE section", "ANODE 1 2 : ANODE 7 8 :" + TAIL, "1,2\r\n"},
        {"a CathodeN section before ANODE is passed over", "CathodeN 9 9 : ANODE 1 2 :" + TAIL, "1,2\r\n"},
        {"byte 26 after the last ':'", "ANODE 1 2 :" + TAIL + "\x1a junk", "1,2\r\n"},
        {"text after the last ':' is never read", "ANODE 1 2 :" + TAIL + "1e x", "1,2\r\n"},
        {"a character beyond ASCII before a number after the last ':'", "ANODE 1 2 :" + TAIL + "\xe2\x88\x92" "1.5",
         "1,2\r\n"},
        {"a character beyond ASCII before a number in a header", "head \xe2\x88\x92" "1.5 \xb1" "2 ANODE 1 2 :" + TAIL,
         "1,2\r\n"},
        {"a 150-character run with the marker at its 100th", std::string(99, 'x') + "ANODE" +
                                                                 std::string(46, 'y') + " 1 2 :" + TAIL,
         "1,2\r\n"},
        {"a marker token cut after 99 characters", "ANODE" + std::string(94, 'z') + "7 8 :" + TAIL, "7,8\r\n"},
    };
    for (const auto& c : cases) {
        // Blocks of one byte put a block end inside each token, number and CR LF; SIZE_MAX leaves
        // the text undivided. State that is lost between two blocks shows up as a difference
        // between the two passes.
        for (size_t piece : {size_t{1}, SIZE_MAX}) {
            SCOPED_TRACE(c.why);
            conversion result = convert(c.text, piece);
            // A failed conversion leaves the section texts incomplete, so the test stops here with
            // the message of the stop rather than going on to compare them. The "?" stands where
            // the message would name the marker.
            ASSERT_EQ(result.failed_section, -1) << describe_stop(result.outcome, "?");
            EXPECT_EQ(result.sections[0], c.anode);
            EXPECT_EQ(result.sections[1], "3,4\r\n");
            EXPECT_EQ(result.sections[2], "5,6\r\n");
        }
    }
}

TEST(CopySection, MarkerAfterAColonNeedsABlankToBeSeen)
{
    // Glued to the ':' or behind only a line end, the marker is part of the
    // ':' token; the search then finds the later one.
    const std::string later = " CathodeN 7 7 : CathodeP 5 6 :";
    // The later CathodeN section holds 7 7 and the nearer one 3 4, so the copied pair tells which
    // of the two the search took. Here 7,7 means that the nearer marker was swallowed by the ':'
    // token.
    for (const std::string between : {"", "\n"}) {
        conversion result = convert("ANODE 1 2 :" + between + "CathodeN 3 4 :" + later);
        ASSERT_EQ(result.failed_section, -1);
        EXPECT_EQ(result.sections[1], "7,7\r\n");
    }
    // A blank on either side of the line end is enough. In " \n" the blank ends the ':' token and
    // the line end is then a leading separator of the marker's token; in "\n " the line end still
    // belongs to the ':' token, and the blank ends it just before the marker.
    for (const std::string between : {" ", " \n", "\n "}) {
        conversion result = convert("ANODE 1 2 :" + between + "CathodeN 3 4 :" + later);
        ASSERT_EQ(result.failed_section, -1);
        EXPECT_EQ(result.sections[1], "3,4\r\n");
    }
}

TEST(CopySection, StopsAtTheFirstFaultAndSaysWhere)
{
    struct {
        const char* why;
        std::string text;
        int section;
        const char* expected;  // the message's words
        std::int64_t line;  // 0: at the end of input
        std::string written;  // the complete pairs before the fault
    } const cases[] = {
        {"no marker at all", "nothing here\n", 0, "expected a token beginning with \"ANODE\"", 0, ""},
        // The blank that a glued marker needs goes at the end of the line before.
        {"marker only glued to other text", "x\nANODE 1 2 :", 0,
         "expected a token beginning with \"ANODE\" (ANODE on line 2 follows the line end of line 1 with no blank: "
         "add a blank at the end of line 1)",
         0, ""},
        {"marker glued to a ':' by a line end", "ANODE 1 2 :\nCathodeN 3 4 :", 1,
         "expected a token beginning with \"CathodeN\" (CathodeN on line 2 follows the line end of line 1 with no "
         "blank: add a blank at the end of line 1)",
         0, ""},
        {"marker glued to a ':' by a tab", "ANODE 1 2 : CathodeN 3 4 :\tCathodeP 5 6 :", 2,
         "expected a token beginning with \"CathodeP\" (CathodeP on line 1 follows a tab with no blank: put a blank "
         "before CathodeP)",
         0, ""},
        {"marker glued to a ':'", "ANODE 1 2 :CathodeN 3 4 :", 1,
         "expected a token beginning with \"CathodeN\" (CathodeN on line 1 follows a ':' with no blank: put a blank "
         "before CathodeN)",
         0, ""},
        // One run names every line to mend: each later marker where the
        // search would meet it once the earlier ones were mended.
        {"every later glued marker is named", "x\nANODE 1 2 :\n\nCathodeN 3 4 :\nCathodeP 5 6 :", 0,
         "expected a token beginning with \"ANODE\" (ANODE on line 2 follows the line end of line 1 with no blank: "
         "add a blank at the end of line 1; CathodeN on line 4 follows the line end of line 3 with no blank: add a "
         "blank at the end of line 3; CathodeP on line 5 follows the line end of line 4 with no blank: add a blank at "
         "the end of line 4)",
         0, ""},
        {"a later marker that begins a token is not named", "x\nANODE 1 2 : CathodeN 3 4 :\nCathodeP 5 6 :", 0,
         "expected a token beginning with \"ANODE\" (ANODE on line 2 follows the line end of line 1 with no blank: "
         "add a blank at the end of line 1; CathodeP on line 3 follows the line end of line 2 with no blank: add a "
         "blank at the end of line 2)",
         0, ""},
        {"marker glued to a letter is no marker", "xANODE 1 2 :", 0,
         "expected a token beginning with \"ANODE\" (line 1 holds \"xANODE\": put a blank before ANODE)", 0, ""},
        {"marker swallowing a number after a line end", "head \nANODE\n1.5 2.5 3.5 :", 0,
         "the ANODE marker on line 2 is followed by a line end instead of a blank, so the number 1.5 would be lost; "
         "put a blank after ANODE on line 2",
         3, ""},
        {"after a tab", "ANODE\t-2 1 2 :", 0,
         "the ANODE marker is followed by a tab instead of a blank, so the number -2 would be lost; put a blank after "
         "ANODE",
         1, ""},
        {"after CR LF line ends", "ANODE\r\n\r\n.5e3 1 :", 0,
         "the ANODE marker on line 1 is followed by a line end instead of a blank, so the number .5e3 would be lost; "
         "put a blank after ANODE on line 1",
         3, ""},
        {"after a control character", "ANODE 1 2 : CathodeN\x01+.5 1 :", 1,
         "the CathodeN marker is followed by a control character instead of a blank, so the number +.5 would be "
         "lost; put a blank after CathodeN",
         1, ""},
        {"after a byte above 127", "ANODE 1 2 : CathodeN 1 2 : CathodeP\xb0\n7 8 :", 2,
         "the CathodeP marker on line 1 is followed by a byte above 127 instead of a blank, so the number 7 would be "
         "lost; put a blank after CathodeP on line 1",
         2, ""},
        {"a sign cut off with the marker token", "ANODE" + std::string(93, '\n') + "-5 6 :", 0,
         "the ANODE marker on line 1 is followed by a line end instead of a blank, so the number -5 would be lost; put "
         "a blank after ANODE on line 1",
         94, ""},
        {"a long word is cut", "ANODE 1 2 " + std::string(30, 'x') + " :", 0,
         "expected a number or ':' in the ANODE section, found \"xxxxxxxxxxxxxxxxxxxx...\"", 1, "1,2\r\n"},
        {"quotes and backslashes are escaped", "ANODE 1 2 \"a\\b\" :", 0,
         "expected a number or ':' in the ANODE section, found \"\\\"a\\\\b\\\"\"", 1, "1,2\r\n"},
        {"line counts across many empty lines", "ANODE 1 2" + std::string(20000, '\n') + "x :", 0,
         "expected a number or ':' in the ANODE section, found \"x\"", 20001, "1,2\r\n"},
        {"a section without pairs", "ANODE\n :", 0, "expected a number in the ANODE section, found \":\"", 2, ""},
        {"text between marker and first pair", "ANODE volts 1 2 :", 0,
         "expected a number in the ANODE section, found \"volts\"", 1, ""},
        {"a decimal comma", "ANODE \n1,3e-9 2,5e-9\n:", 0,
         "expected the second number of a pair in the ANODE section, found \",3e-9\" (use a point as the decimal "
         "mark)",
         2, ""},
        {"a comma and a blank between the values", "ANODE \n1, 2\n:", 0,
         "expected the second number of a pair in the ANODE section, found \",\" (separate the two numbers with a "
         "blank or tab, not a comma)", 2, ""},
        {"a byte above 127 between the values", "ANODE \n1 \xb5 2 :", 0,
         "expected the second number of a pair in the ANODE section, found \"\\xb5\"", 2, ""},
        {"an odd number of values", "ANODE 1 2\n3\n:", 0,
         "expected the second number of a pair in the ANODE section, found \":\" (the pair begins on line 2)", 3,
         "1,2\r\n"},
        {"junk after a pair", "ANODE 1 2\n\n x :", 0,
         "expected a number or ':' in the ANODE section, found \"x\"", 3, "1,2\r\n"},
        // Zeros left by a crash would part one number in two, or join two.
        {"a zero byte inside a number", std::string("ANODE 1 2\n8.874e-08 1.2\0" "3456 7\0" "8 :", 30), 0,
         "a zero byte stands in the ANODE section; the file may be damaged", 2, "1,2\r\n8.874e-08,1.2\r\n"},
        {"a zero byte between the values", std::string("ANODE 1 2\n3\n\0 4 :", 18), 0,
         "a zero byte stands in the ANODE section; the file may be damaged", 3, "1,2\r\n"},
        {"a zero byte right after the marker token", std::string("ANODE \0 1 2 :", 13), 0,
         "a zero byte stands in the ANODE section; the file may be damaged", 1, ""},
        {"a zero byte before the ':'", std::string("ANODE 1 2 : CathodeN 1 2\0:", 26), 1,
         "a zero byte stands in the CathodeN section; the file may be damaged", 1, "1,2\r\n"},
        {"code 127 is no separator", "ANODE 1 2\x7f 3 4 :", 0,
         "expected a number or ':' in the ANODE section, found \"\\x7f\"", 1, "1,2\r\n"},
        {"end of file before ':'", "ANODE 1 2\n", 0,
         "expected a number or ':' in the ANODE section", 0, "1,2\r\n"},
        // Text that the end cuts short stood there, as with a line end after it.
        {"end of file inside a number", "ANODE 1 2 5e", 0, "expected a number or ':' in the ANODE section, found \"5e\"",
         1, "1,2\r\n"},
        {"end of file inside a number after a character beyond ASCII", "ANODE 1 2 \xc2\xb1" "5e", 0,
         "expected a number or ':' in the ANODE section, found \"\xc2\xb1" "5e\": a character beyond ASCII stands "
         "right before the number; write a minus sign as '-' and separate numbers with blanks or tabs",
         1, "1,2\r\n"},
        {"end of file inside a pair", "ANODE 1 2 3", 0,
         "expected the second number of a pair in the ANODE section (the pair begins on line 1)", 0, "1,2\r\n"},
        {"an exponent without digits", "ANODE 1 2e\n:", 0,
         "expected the second number of a pair in the ANODE section, found \"2e\"", 1, ""},
        {"byte 26 before the second section", "ANODE 1 2 :\x1a CathodeN 3 4 :", 1,
         "expected a token beginning with \"CathodeN\"", 0, ""},
        {"third section without ':'", "ANODE 1 2 : CathodeN 3 4 : CathodeP 5 6", 2,
         "expected a number or ':' in the CathodeP section", 0, "5,6\r\n"},
        {"CR LF counts as one line end", "ANODE \r\n1 2\r\n\r\nx", 0,
         "expected a number or ':' in the ANODE section, found \"x\"", 4, "1,2\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        conversion result = convert(c.text);
        ASSERT_EQ(result.failed_section, c.section);
        EXPECT_EQ(describe_stop(result.outcome, SECTIONS[c.section].marker), c.expected);
        EXPECT_EQ(result.outcome.at_end, c.line == 0);
        if (c.line != 0) {
            EXPECT_EQ(result.outcome.line, c.line);
        }
        EXPECT_EQ(result.sections[static_cast<size_t>(c.section)], c.written);
    }
}

// "ANODE" for "{M}", the section's marker; and for "{CUT}", as many 'z' as
// make the first 99 characters, a cut marker token, end at the '|' after
// it, which is left out.
std::string with_marker(std::string text, const char* marker)
{
    for (size_t at = text.find("{M}"); at != std::string::npos; at = text.find("{M}", at)) {
        text.replace(at, 3, marker);
    }
    size_t cut = text.find("{CUT}");
    if (cut != std::string::npos) {
        size_t end = text.find('|', cut);
        text.erase(end, 1);
        text.replace(cut, 5, 99 - (end - 5), 'z');
    }
    return text;
}

// A measurement file whose section `s` is `part`, which begins on line 1;
// the others hold one pair each.
std::string with_part(size_t s, const std::string& part)
{
    const char* before[] = {"", "ANODE 1 2 : ", "ANODE 1 2 : CathodeN 3 4 : "};
    // What follows begins with a blank for the same reason: the next marker must not become part
    // of the ':' token. The part brings its own ':'. Nothing follows the last section, since
    // reading ends at its ':'.
    const char* after[] = {" \nCathodeN 3 4 : CathodeP 5 6 :", " \nCathodeP 5 6 :", ""};
    return before[s] + part + after[s];
}

// Runs `check` on the conversion of `part`, {M} its marker, as each section
// in turn, with the section's index and marker.
template <class Check>
void in_every_section(const std::string& part, Check check)
{
    // The three sections go through the same texts, so a rule that held for one marker alone would
    // show. An ASSERT inside the check leaves just that call, so the remaining sections are still
    // tried, and the trace names the section and the text as converted.
    for (size_t s = 0; s < SECTION_COUNT; ++s) {
        const char* marker = SECTIONS[s].marker;
        SCOPED_TRACE(std::string("as the ") + marker + " section: " + with_marker(part, marker));
        check(s, marker, convert(with_part(s, with_marker(part, marker))));
    }
}

// A text that refuses its section, {M} its marker: on which line, and the
// message.
struct refused_part {
    const char* why;
    std::string part;
    std::int64_t line;
    std::string expected;
    // Left out, it is null and the section text is not compared. An empty string is a real demand:
    // nothing may have been written before the refusal.
    const char* written = nullptr;  // where given, what the section file holds by then
};

void expect_refused_in_every_section(const std::vector<refused_part>& cases)
{
    for (const refused_part& c : cases) {
        SCOPED_TRACE(c.why);
        in_every_section(c.part, [&](size_t s, const char* marker, const conversion& result) {
            ASSERT_EQ(result.failed_section, static_cast<int>(s));
            // The expected message goes through the same replacement as the text, so one row
            // serves the three markers, including hints such as "put a blank after {M}:" where
            // more text follows the name.
            EXPECT_EQ(describe_stop(result.outcome, marker), with_marker(c.expected, marker));
            EXPECT_EQ(result.outcome.line, c.line);
            if (c.written != nullptr) {
                EXPECT_EQ(result.sections[s], c.written);
            }
        });
    }
}

// A text that converts, {M} its marker, and the section file it gives.
struct copied_part {
    const char* why;
    std::string part;
    const char* copied;
};

void expect_copied_in_every_section(const std::vector<copied_part>& cases)
{
    for (const copied_part& c : cases) {
        SCOPED_TRACE(c.why);
        // The other two sections are not compared here. They have to convert as well, though,
        // because a failure in one of them would also set the failed section.
        in_every_section(c.part, [&](size_t s, const char* marker, const conversion& result) {
            ASSERT_EQ(result.failed_section, -1) << describe_stop(result.outcome, marker);
            EXPECT_EQ(result.sections[s], c.copied);
        });
    }
}

TEST(CopySection, ANumberInAMarkerTokenIsRefusedWithItsFix)
{
    // The token goes on to the next blank, across line ends and tabs, so a
    // number behind a separator anywhere in it would be lost.
    expect_refused_in_every_section({
        {"a line end right after the marker", "{M}\n1.5 2.5 3.5 :", 2,
         "the {M} marker on line 1 is followed by a line end instead of a blank, so the number 1.5 would be lost; put "
         "a blank after {M} on line 1", ""},
        {"a number glued behind a ':'", "{M}:1.0\t2.0 3 4 :", 1,
         "the {M} marker has \"1.0\" glued to it and its token runs on to the number 2.0, so both would be lost; put a "
         "blank after {M}:", ""},
        {"a label glued by a line end, then a tab", "{M}\r\nsweep\t1.5 2.5 3.5 :", 2,
         "the {M} marker's token runs on to the number 1.5, as no blank stands before it, so the number would be "
         "lost; put a blank before 1.5", ""},
        {"a label glued straight on, then a control character", "{M}X7\x01+.5e3 1 2 :", 1,
         "the {M} marker's token runs on to the number +.5e3, as no blank stands before it, so the number would be "
         "lost; put a blank before +.5e3", ""},
        {"a number glued straight on, then a tab", "{M}-1.0\t-2.1e-9 \n0.0\t0.0 \n1.0\t2.3e-9 \n: ", 1,
         "the {M} marker has \"-1.0\" glued to it and its token runs on to the number -2.1e-9, so both would be "
         "lost; put a blank after {M}", ""},
        {"a number on a later line of the token", "{M}\nV\n\n-.5 1 2 :", 4,
         "the {M} marker's token runs on to the number -.5, as no blank stands before it, so the number would be "
         "lost; put a blank before -.5", ""},
    });
    // The token is cut after 99 characters, at the '|': where what it took
    // in begins a number with what follows, that number would lose its
    // start.
    const std::vector<std::pair<const char*, const char*>> cut_numbers = {
        {"a sign", "-|5e-7"}, {"a point", ".|5"}, {"a sign and a point", "-.|5"}, {"a sign, the point after", "-|.5"},
    };
    for (const auto& [why, number] : cut_numbers) {
        std::string whole = number;
        whole.erase(whole.find('|'), 1);
        expect_refused_in_every_section({
            {why, std::string("{M}\n{CUT}\n") + number + " 6 :", 3,
             "the {M} marker's token runs on to the number " + whole +
                 ", as no blank stands before it, so the number would be lost; put a blank before " + whole,
             ""},
        });
    }
    // Where the point after the cut begins none, the section's first
    // number fails there, as it would without the sign.
    expect_refused_in_every_section({
        {"a sign, then a point and no digit", "{M}\n{CUT}\n-|.x 5 6 :", 3,
         "expected a number in the {M} section, found \".x\"", ""},
    });
}

TEST(CopySection, WhatIsNoNumberInAMarkerTokenIsPassedOver)
{
    expect_copied_in_every_section({
        {"text glued to the marker", "{M}X7 1 2 :", "1,2\r\n"},
        {"a label after a line end, ended by a blank", "{M}\r\nsweep1 1.5 2.5 :", "1.5,2.5\r\n"},
        {"a label after a tab", "{M}\tV 1 2 :", "1,2\r\n"},
        {"a sign or a point that begins no number", "{M}\n-x\t.e 1 2 :", "1,2\r\n"},
        // The token is cut after 99 characters, here at the end of {CUT}:
        // what follows is data.
        {"a number right after the cut", "{M}\n{CUT}\t\t\t|7 8 :", "7,8\r\n"},
    });
}

// A glued number with no further number in the token is not refused at once; the hint comes when
// the section fails later. In "{M}1.5 2.5 :" the token is the marker with 1.5, so 2.5 becomes the
// first of a pair and ':' stands where the second was due. In the first row the same shift pairs
// -2.1e-9 with the 0.0 of the next line, which leaves the second 0.0 alone. The rows do not
// compare what was written by then.
TEST(CopySection, AFailedSectionNamesANumberGluedToItsMarker)
{
    // A number glued straight to the marker belongs to its token and is
    // not copied; where the section then fails, that is the likely cause.
    expect_refused_in_every_section({
        {"a pair short", "{M}-1.0 -2.1e-9 \n0.0 0.0 \n: ", 3,
         "expected the second number of a pair in the {M} section, found \":\" (the pair begins on line 2; the {M} "
         "marker on line 1 has \"-1.0\" glued to it: put a blank after {M})"},
        {"one pair left", "{M}1.5 2.5 :", 1,
         "expected the second number of a pair in the {M} section, found \":\" (the {M} marker on line 1 has "
         "\"1.5\" glued to it: put a blank after {M})"},
        {"behind a ':'", "{M}:1.5 2.5 :", 1,
         "expected the second number of a pair in the {M} section, found \":\" (the {M} marker on line 1 has "
         "\"1.5\" glued to it: put a blank after {M}:)"},
        {"behind a '='", "{M}=-1.5 2.5 :", 1,
         "expected the second number of a pair in the {M} section, found \":\" (the {M} marker on line 1 has "
         "\"-1.5\" glued to it: put a blank after {M}=)"},
        {"a word where the first number was due", "{M}7 volts :", 1,
         "expected a number in the {M} section, found \"volts\" (the {M} marker on line 1 has \"7\" glued to it: "
         "put a blank after {M})"},
    });
}

TEST(CopySection, ACharacterBeyondAsciiRightBeforeANumberIsRefused)
{
    // Dropped as a separator, it would change the number without a word.
    const std::string hint =
        ": a character beyond ASCII stands right before the number; write a minus sign as '-' and separate numbers "
        "with blanks or tabs";
    expect_refused_in_every_section({
        {"a minus sign from a document", "{M} \r\n1 2\r\n\xe2\x88\x92" "1.5 -1.2e-9\r\n: ", 3,
         "expected a number or ':' in the {M} section, found \"\xe2\x88\x92" "1.5\"" + hint},
        {"a dash of Windows-1252", "{M} 1 2 \x96" "1.5 2 :", 1,
         "expected a number or ':' in the {M} section, found \"\\x96" "1.5\"" + hint},
        {"a digit group's no-break space", "{M} 0.5 1\xa0" "250.5 1 2 3 :", 1,
         "expected a number or ':' in the {M} section, found \"\\xa0" "250.5\"" + hint},
        {"a sign glued in front of the first number", "{M} \r\n\xc2\xb1" "1.5 2 :", 2,
         "expected a number in the {M} section, found \"\xc2\xb1" "1.5\"" + hint},
        {"a sign of one byte, Latin-1's", "{M} 1 \xb1" "1.5 :", 1,
         "expected the second number of a pair in the {M} section, found \"\\xb1" "1.5\"" + hint},
        {"between the two numbers of a pair", "{M} 1 \xe2\x88\x92" "2 :", 1,
         "expected the second number of a pair in the {M} section, found \"\xe2\x88\x92" "2\"" + hint},
        {"before a number that does not read", "{M} 1 2\n\xe2\x88\x92" "5e :", 2,
         "expected a number or ':' in the {M} section, found \"\xe2\x88\x92" "5e\"" + hint},
    });
    // Elsewhere in the found text, and alone, valid UTF-8 is shown as written
    // too; other bytes as \xHH.
    expect_refused_in_every_section({
        {"a minus sign inside an exponent", "{M} 1 2.5E\xe2\x88\x92" "09 :", 1,
         "expected the second number of a pair in the {M} section, found \"2.5E\xe2\x88\x92" "09\""},
        {"a sign alone", "{M} 1 \xc2\xb1 :", 1,
         "expected the second number of a pair in the {M} section, found \"\xc2\xb1\""},
        {"a byte that is no UTF-8", "{M} 1 2.5E\xb5" "09 :", 1,
         "expected the second number of a pair in the {M} section, found \"2.5E\\xb5" "09\""},
    });
}

// The refusal depends on the character touching the number that follows. With a blank between
// them, or behind a number, it is a plain separator, and so is a control character even right
// before a number. "1 2\x01" followed by "3 4" gives two pairs.
TEST(CopySection, ACharacterBeyondAsciiThatTouchesNoNumberIsPassedOver)
{
    expect_copied_in_every_section({
        {"a blank between it and the number", "{M} 1 2 \xe2\x88\x92 3 4 :", "1,2\r\n3,4\r\n"},
        {"after a number, before a line end", "{M} 1 2.5\xb5\r\n3 4\r\n: ", "1,2.5\r\n3,4\r\n"},
        {"before the section's end", "{M} 1 2 \xb5:", "1,2\r\n"},
        {"a control character right before a number", "{M} 1 2\x01" "3 4 :", "1,2\r\n3,4\r\n"},
    });
}

TEST(CopySection, WhatStoodWhereANumberWasDueIsNamedForWhatItWasMeantFor)
{
    expect_refused_in_every_section({
        {"parting two numbers", "{M} \r\n-1.5,2.3e-9\r\n: ", 2,
         "expected the second number of a pair in the {M} section, found \",2.3e-9\" (separate the two numbers with "
         "a blank or tab, not a comma)"},
        {"grouping digits before a point", "{M} 1,000.5 2 :", 1,
         "expected the second number of a pair in the {M} section, found \",000.5\" (write numbers without digit "
         "grouping)"},
        {"one group of three after a pair: a decimal comma or a digit group", "{M} 7 1,000 2 :", 1,
         "expected a number or ':' in the {M} section, found \",000\" (if the comma is the decimal mark, write a "
         "point in its place; if it groups digits, leave it out)"},
        {"one group of three after one to three digits: both readings", "{M} -1,500 2 :", 1,
         "expected the second number of a pair in the {M} section, found \",500\" (-1,500 reads as -1.500 if the "
         "comma is the decimal mark, and as -1500 if it groups digits: write the one meant)"},
        {"a zero before the comma groups no digits", "{M} 0,125 2 :", 1,
         "expected the second number of a pair in the {M} section, found \",125\" (use a point as the decimal mark)"},
        {"nor do four digits", "{M} 1500,125 2 :", 1,
         "expected the second number of a pair in the {M} section, found \",125\" (use a point as the decimal mark)"},
        {"a point grouping digits and a decimal comma, or two numbers", "{M} -1.500,0 2 :", 1,
         "expected the second number of a pair in the {M} section, found \",0\" (-1.500,0 reads as -1500.0 if the "
         "point groups digits and the comma is the decimal mark: then write -1500.0; if the comma parts two numbers, "
         "separate them with a blank or tab)"},
        {"a decimal comma", "{M} 1,5e-9 2,5e-9 :", 1,
         "expected the second number of a pair in the {M} section, found \",5e-9\" (use a point as the decimal mark)"},
        {"a decimal comma after a pair", "{M} 1 2,5 :", 1,
         "expected a number or ':' in the {M} section, found \",5\" (use a point as the decimal mark)"},
        {"groups of three digits, however many", "{M} 1,000,000 2 :", 1,
         "expected the second number of a pair in the {M} section, found \",000,000\" (write numbers without digit "
         "grouping)"},
        {"groups before a point", "{M} 12,345,678.5 2 :", 1,
         "expected the second number of a pair in the {M} section, found \",345,678.5\" (write numbers without digit "
         "grouping)"},
        {"a group of another size is a decimal comma", "{M} 1,000,00 2 :", 1,
         "expected the second number of a pair in the {M} section, found \",000,00\" (use a point as the decimal mark)"},
        {"a comma alone, a blank after it", "{M} 1.5, 2.5e-9 :", 1,
         "expected the second number of a pair in the {M} section, found \",\" (separate the two numbers with a blank "
         "or tab, not a comma)"},
        {"a semicolon alone", "{M} 1.5; 2.5e-9 :", 1,
         "expected the second number of a pair in the {M} section, found \";\" (separate the two numbers with a "
         "blank or tab, not a semicolon)"},
        {"a text for infinity", "{M} 1 -Infinity :", 1,
         "expected the second number of a pair in the {M} section, found \"-Infinity\" (a section holds no text for "
         "infinity or not-a-number; a value beyond the range of a double, as 1e999, converts as +INF)"},
        {"a runtime's text for infinity after a number's point", "{M} 1 2 1.#INF :", 1,
         "expected the second number of a pair in the {M} section, found \"#INF\" (a section holds no text for "
         "infinity or not-a-number; a value beyond the range of a double, as 1e999, converts as +INF)"},
        {"a word that begins like one", "{M} 1 info :", 1,
         "expected the second number of a pair in the {M} section, found \"info\""},
        {"a hexadecimal number", "{M} 1 0x1p-3 :", 1,
         "expected a number or ':' in the {M} section, found \"x1p-3\" (hexadecimal numbers are not read: write the "
         "value in decimal)"},
        {"a power of ten written out", "{M} 1.5\xc3\x97" "10^-9 2 :", 1,
         "expected the second number of a pair in the {M} section, found \"\xc3\x97" "10^-9\" (a power of ten is "
         "written with the exponent letter, as 1.5e-9 for 1.5 times 10^-9)"},
        {"a full-width digit", "{M} 1 \xef\xbc\x92 :", 1,
         "expected the second number of a pair in the {M} section, found \"\xef\xbc\x92\" (full-width digits are not "
         "read: write the digits 0 to 9 of ASCII)"},
        {"a semicolon parting two numbers", "{M} 0.5;2.5 :", 1,
         "expected the second number of a pair in the {M} section, found \";2.5\" (separate the two numbers with a "
         "blank or tab, not a semicolon)"},
    });
}

TEST(NumberCount, NamesTheOneLineOfAnotherCount)
{
    struct {
        const char* why;
        std::string text;
        std::int64_t odd_line;  // 0: no one line
        std::int64_t odd_count;
    } const cases[] = {
        {"a number missing", "ANODE \n1 2\n3\n5 6\n7 8\n9 10\n:" + TAIL, 3, 1},
        {"a stray number after the marker", "ANODE 1\n3 4\n5 6\n:" + TAIL, 1, 1},
        {"one too many", "ANODE \n1 2\n3 4 5\n6 7\n:" + TAIL, 3, 3},
        {"in a later section", "ANODE 1 2 : CathodeN \r\n1 2\r\n3 4\r\n5\r\n: CathodeP 5 6 :", 4, 1},
        {"numbers glued by their signs count each", "ANODE \n1-2\n3 4\n5\n:" + TAIL, 4, 1},
        {"two lines alike in nothing", "ANODE \n1 2\n3\n:" + TAIL, 0, 0},
        {"three counts", "ANODE \n1 2\n3 4 5 6\n7 8 9\n:" + TAIL, 0, 0},
        {"the ':' glued to a word", "ANODE \n1 2\n3\n5 6\n7 8\n:x" + TAIL, 3, 1},
        {"the ':' glued to the next marker", "ANODE \n1 2\n3\n5 6\n7 8\n:CathodeN 3 4 : CathodeP 5 6 :", 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        memory_conversion done = convert_in_memory(c.text);
        ASSERT_FALSE(done.outcome.copied());
        section_outcome stop = done.outcome.stop;
        ASSERT_TRUE(ends_a_number_short(stop)) << describe_stop(stop, "?");
        EXPECT_TRUE(same_conversion(convert_in_parallel(c.text, 2, 7), done)) << "read by workers";
        text_input again(c.text);
        count_numbers_by_line(again, stop);
        EXPECT_TRUE(stop.counts.counted);
        EXPECT_EQ(stop.counts.odd_line, c.odd_line);
        EXPECT_EQ(stop.counts.odd_count, c.odd_count);
    }
}

TEST(CopySections, EveryBlankMissingBesideAMarkerIsNamedInOneMessage)
{
    // Read again with the blanks found so far put in, up to a reading that
    // misses none: each place once, in the order of the lines.
    struct {
        const char* why;
        std::string text;
        std::string expected;  // with "run7.prb:"; empty where the first message says all
    } const cases[] = {
        {"an editor trimmed the trailing blanks",
         "Run 7\nANODE\n1 2\n:\nCathodeN\n3 4\n:\nCathodeP\n5 6\n:\n",
         "run7.prb:1: blanks are missing beside the section markers: add a blank at the end of lines 1, 4 and 7, and "
         "put a blank after ANODE on line 2, after CathodeN on line 5 and after CathodeP on line 8"},
        {"only after the markers", "ANODE\r\n1 2\r\n: CathodeN\r\n3 4\r\n: CathodeP 5 6 :",
         "run7.prb:2: blanks are missing beside the section markers: put a blank after ANODE on line 1 and after "
         "CathodeN on line 3"},
        {"of every kind", "ANODE\t1 2 :\tCathodeN 3 4 : CathodeP\nV\t5 6 :",
         "run7.prb:1: blanks are missing beside the section markers: put a blank after ANODE on line 1, before "
         "CathodeN on line 1 and before 5 on line 2"},
        {"a glued number behind a ':'", "ANODE:1.0\t2.0 3 4 : CathodeN\n5 6 : CathodeP 7 8 :",
         "run7.prb:1: blanks are missing beside the section markers: put a blank after ANODE: on line 1 and after "
         "CathodeN on line 1"},
        // What the first message names already stays as it is.
        {"only at line ends", "ANODE 1 2 :\nCathodeN 3 4 :\nCathodeP 5 6 :", ""},
        {"one place", "ANODE\n1 2 : CathodeN 3 4 : CathodeP 5 6 :", ""},
        {"another fault once the blanks stand", "ANODE\n1 2 :\nCathodeN\n3 4 x :", "run7.prb:2: blanks are missing "
         "beside the section markers: add a blank at the end of line 2, and put a blank after ANODE on line 1 and "
         "after CathodeN on line 3"},
    };
    for (const auto& c : cases) {
        for (size_t piece : {size_t{1}, SIZE_MAX}) {
            SCOPED_TRACE(c.why);
            memory_conversion done = convert_in_memory(c.text, piece);
            ASSERT_FALSE(done.outcome.copied());
            EXPECT_TRUE(same_conversion(convert_in_parallel(c.text, 2, 5, piece), done)) << "read by workers";
            problem p(problem_kind::malformed, "run7.prb");
            p.section = done.outcome.section;
            p.stop = done.outcome.stop;
            ASSERT_TRUE(misses_a_blank(p.stop));
            const std::string first = describe(p);
            find_every_missing_blank(
                [&](const std::function<void(text_input&)>& use) {
                    text_input again(c.text, piece);
                    use(again);
                },
                p.section, p.stop);
            EXPECT_EQ(describe(p), c.expected.empty() ? first : c.expected);
        }
    }
}

// Byte 26 ends the input even in the middle of a section, so the 4 or the ':' behind it is not
// reached. The stop then counts as the end of input, and the flag alone tells it from a text that
// really ends there, as in the last row. The line is filled in for both.
TEST(CopySection, ACtrlZInsideASectionIsToldWithItsLine)
{
    struct {
        std::string text;
        bool ctrl_z;
        std::int64_t line;
    } const cases[] = {
        {"ANODE \n1 2\n3\x1a 4\n:" + TAIL, true, 3},
        {"ANODE \n1 2\n\x1a:" + TAIL, true, 3},
        {"ANODE \n1 2\n3", false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        conversion result = convert(c.text);
        ASSERT_EQ(result.failed_section, 0);
        EXPECT_TRUE(result.outcome.at_end);
        EXPECT_EQ(result.outcome.ctrl_z, c.ctrl_z);
        EXPECT_EQ(result.outcome.line, c.line);
    }
}

TEST(CopySections, NamesATokenThatLooksLikeTheMarkerSought)
{
    const std::string rest = " 1 2 : CathodeN 3 4 : CathodeP 5 6 :";
    struct {
        const char* why;
        std::string text;
        std::string expected;
    } const cases[] = {
        {"letter case", "Run 7\n" "Anode" + rest,
         "expected a token beginning with \"ANODE\" (line 2 holds \"Anode\": markers are case-sensitive: write ANODE)"},
        {"letter case of a later marker", "ANODE 1 2 : CATHODEN 3 4 : CathodeP 5 6 :",
         "expected a token beginning with \"CathodeN\" (line 1 holds \"CATHODEN\": markers are case-sensitive: write "
         "CathodeN)"},
        {"a blank inside", "ANODE 1 2 :\nCathode N 3 4 : CathodeP 5 6 :",
         "expected a token beginning with \"CathodeN\" (line 2 holds \"Cathode N\": write CathodeN without a blank)"},
        {"a sign glued in front", "ANODE 1 2 : #CathodeN 3 4 : CathodeP 5 6 :",
         "expected a token beginning with \"CathodeN\" (line 1 holds \"#CathodeN\": put a blank before CathodeN)"},
        {"brackets", "ANODE 1 2 : [CathodeN] 3 4 : CathodeP 5 6 :",
         "expected a token beginning with \"CathodeN\" (line 1 holds \"[CathodeN]\": put a blank before CathodeN)"},
        {"a name and '='", "Run7=ANODE" + rest,
         "expected a token beginning with \"ANODE\" (line 1 holds \"Run7=ANODE\": put a blank before ANODE)"},
        {"a section before the one that comes first", "head \nCathodeN 3 4 : \nANODE 1 2 : CathodeP 5 6 :",
         "expected a token beginning with \"CathodeN\" (the sections must stand in the order ANODE, CathodeN, "
         "CathodeP: CathodeN on line 2 stands before ANODE)"},
        {"a letter missing", "ANOD" + rest, "expected a token beginning with \"ANODE\" (line 1 holds \"ANOD\": write ANODE)"},
        {"a letter missing at the end of the input", "Run 7\nANOD",
         "expected a token beginning with \"ANODE\" (line 2 holds \"ANOD\": write ANODE)"},
        {"a letter extra", "ANODE 1 2 : CathodeN 3 4 : Cathode-P 5 6 :",
         "expected a token beginning with \"CathodeP\" (line 1 holds \"Cathode-P\": write CathodeP)"},
        {"two letters swapped", "ANODE 1 2 :\nCahtodeN 3 4 : CathodeP 5 6 :",
         "expected a token beginning with \"CathodeN\" (line 2 holds \"CahtodeN\": write CathodeN)"},
        // Named in a header, and misspelt after the section before it: the
        // misspelling is the likelier fault.
        {"a misspelt marker after the marker named early", "CathodeN and CathodeP sweeps \nANODE 1 2 : \nCathodN 3 4 : "
         "\nCathodeP 5 6 :", "expected a token beginning with \"CathodeN\" (line 3 holds \"CathodN\": write CathodeN)"},
        // The next section's own marker is no misspelling of the one missing.
        {"a section missing", "ANODE 1 2 : CathodeP 5 6 :", "expected a token beginning with \"CathodeN\""},
    };
    for (const auto& c : cases) {
        for (size_t piece : {size_t{1}, SIZE_MAX}) {
            SCOPED_TRACE(c.why);
            memory_conversion done = convert_in_memory(c.text, piece);
            ASSERT_FALSE(done.outcome.copied());
            EXPECT_EQ(describe_stop(done.outcome.stop, SECTIONS[done.outcome.section].marker), c.expected);
            EXPECT_TRUE(same_conversion(convert_in_parallel(c.text, 2, 5, piece), done)) << "read by workers";
        }
    }
}

TEST(CopySections, TellsWhatAFailedInputHolds)
{
    struct {
        const char* why;
        std::string text;
        input_kind input;
    } const cases[] = {
        {"little-endian with a byte order mark", std::string("\xff\xfe" "A\0N\0", 6), input_kind::utf16},
        {"big-endian with a byte order mark", std::string("\xfe\xff\0A\0N", 6), input_kind::utf16},
        {"little-endian without one", std::string("R\0u\0n\0 \0\r\0\n\0", 12), input_kind::utf16},
        {"big-endian without one", std::string("\0R\0u\0n", 6), input_kind::utf16},
        {"a byte order mark before ordinary text", "\xff\xfe" "ANODE 1 2 : CathodeN 1 x :", input_kind::text},
        {"a byte order mark alone", "\xff\xfe", input_kind::no_text},
        {"one letter and a zero byte", std::string("R\0", 2), input_kind::text},
        {"text with a zero byte in it", std::string("Run\0 7\0", 8), input_kind::text},
        {"plain text", "Run 7\n", input_kind::text},
        {"nothing", "", input_kind::empty},
        {"a Ctrl-Z first: its line is told", "\x1a" "ANODE 1 2 :", input_kind::text},
        {"a Ctrl-Z after blanks", " \r\n\x1a" "ANODE 1 2 :", input_kind::text},
        {"a Ctrl-Z after zero bytes", std::string("\0\0\x1a" "ANODE 1 2 :", 13), input_kind::text},
        {"blank lines", " \r\n\r\n\t\n", input_kind::no_text},
        {"zero bytes and a line end", std::string("\0\0\0\n\0", 5), input_kind::no_text},
        {"only zero bytes", std::string(300, '\0'), input_kind::zero_bytes},
    };
    for (const auto& c : cases) {
        for (size_t piece : {size_t{1}, SIZE_MAX}) {
            SCOPED_TRACE(c.why);
            memory_conversion done = convert_in_memory(c.text, piece);
            ASSERT_FALSE(done.outcome.copied());
            EXPECT_EQ(done.outcome.input, c.input);
            EXPECT_TRUE(same_conversion(convert_in_parallel(c.text, 2, 3, piece), done)) << "read by workers";
        }
    }
}

// "line N: got ..., expected ..." for the first line where two section
// texts differ.
std::string first_difference(const std::string& got, const std::string& expected)
{
    // The index of the first byte that differs, or the length of the shorter text where one is the
    // beginning of the other. For "1,2\r\n3,4\r\n" against "1,2\r\n3,5\r\n" it is 7.
    size_t at = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin();
    // Looks for the last line end before the difference. The search starts one byte earlier
    // because the differing byte may itself be a line end, which belongs to the line it closes. In
    // the example it finds index 4, and the line starts at 5.
    size_t start = got.rfind('\n', at == 0 ? 0 : at - 1);
    // Without an earlier line end the line starts at 0. A difference at index 0 is handled apart,
    // as the search then looks at byte 0 itself and could take a line end there for an earlier
    // one.
    start = start == std::string::npos || at == 0 ? 0 : start + 1;
    // The start can be used for both texts: they agree up to the difference, and the start does
    // not lie behind it. The printing puts quotes around the line and escapes CR and LF, so a
    // difference in the line ends can be seen.
    auto line_at = [&](const std::string& text) {
        return ::testing::PrintToString(text.substr(start, text.find('\n', start) + 1 - start));
    };
    return "line " + std::to_string(1 + std::count(got.begin(), got.begin() + static_cast<long>(start), '\n')) +
           ": got " + line_at(got) + ", expected " + line_at(expected);
}

TEST(CopySection, WholeConversionsMatchTheLiteralRules)
{
    // Blocks of the size files are read in, and small ones that end inside
    // numbers and lines; a fault far into a long section is put on its line.
    std::mt19937_64 rng(3);
    // The generator has a fixed seed, so each run of the test sees the same texts. Even rounds are
    // well formed, marked by -1; odd ones put junk at a place from 0 to 4999 in the last section.
    for (int round = 0; round < 4 * TEST_SCALE; ++round) {
        int junk_at = round % 2 == 0 ? -1 : static_cast<int>(rng() % 5000);
        generated_measurement g = generate(rng, 5000, junk_at);
        for (size_t piece : {SIZE_MAX, size_t{4093}, size_t{61}}) {
            SCOPED_TRACE(piece);
            conversion result = convert(g.text, piece);
            if (junk_at < 0) {
                ASSERT_EQ(result.failed_section, -1) << describe_stop(result.outcome, "?")
                                                     << " at line " << result.outcome.line;
            } else {
                ASSERT_EQ(result.failed_section, 2);
                // Junk at place 0 comes before any pair, where a first number is still due.
                // Further on, a complete pair lies before it, so either another pair or the ':'
                // could have followed.
                EXPECT_EQ(result.outcome.expected, junk_at == 0 ? expectation::first_number : expectation::pair_or_end);
                EXPECT_EQ(result.outcome.line, g.junk_line);
            }
            // The sections are compared after a fault too: the first two must be complete, and the
            // third must hold the pairs before the junk.
            for (size_t s = 0; s < SECTION_COUNT; ++s) {
                // Compared with == inside ASSERT_TRUE, because ASSERT_EQ would print both texts,
                // which can run to thousands of lines. The first line that differs is shown
                // instead.
                ASSERT_TRUE(result.sections[s] == g.sections[s]) << first_difference(result.sections[s], g.sections[s])
                                                                 << " of section " << SECTIONS[s].marker;
            }
        }
    }
}

}  // namespace
}  // namespace daqsplit
