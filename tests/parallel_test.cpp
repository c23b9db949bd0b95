// Conversions with workers reading ahead must give exactly what one thread
// gives: the one-thread conversion is the reference. Tiny chunks put a
// chunk boundary at every place of small texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <vector>
#include <string>

#include "conversion/measurement_conversion.h"
#include "conversion/stretch_preparation.h"
#include "conversion_folder.h"
#include "front_end/messages.h"
#include "generated_measurement.h"
#include "memory_conversion.h"
#include "system/sys_io.h"
#include "text_stream/page_buffer.h"

namespace daqsplit {
namespace {

// Turns a conversion into the text shown when a comparison fails: where it stopped, why, and how
// each section begins.
std::string describe(const memory_conversion& c)
{
    std::string text = "section " + std::to_string(c.outcome.section) + " line " + std::to_string(c.outcome.stop.line);
    // A section index equal to SECTION_COUNT has no entry in SECTIONS, so the stop is described
    // only below that bound.
    if (c.outcome.section < SECTION_COUNT) {
        text += ": " + describe_stop(c.outcome.stop, SECTIONS[c.outcome.section].marker);
    }
    // PrintToString shows control bytes such as CR as escapes, and the cut at 200 characters keeps
    // a failure message readable for long sections.
    for (const std::string& section : c.sections) text += "\n" + ::testing::PrintToString(section.substr(0, 200));
    return text;
}

// Every chunk size from 1 to `largest`, with one and with three workers.
void expect_same_at_every_boundary(const std::string& text, size_t largest)
{
    // The reference does not depend on chunks or workers, so one conversion serves the whole loop.
    memory_conversion alone = convert_in_memory(text);
    for (unsigned workers : {1u, 3u}) {
        // Chunks of size c put boundaries at the multiples of c, so the sizes together reach every
        // offset up to `largest`: offset 7, for example, is a boundary for sizes 1 and 7.
        for (size_t chunk = 1; chunk <= largest; ++chunk) {
            memory_conversion parallel = convert_in_parallel(text, workers, chunk);
            // A failed ASSERT returns from this helper only. The calling test then goes on with
            // its next text.
            ASSERT_TRUE(same_conversion(parallel, alone))
                << "chunks of " << chunk << ", " << workers << " workers\n"
                << describe(parallel) << "\ninstead of\n"
                << describe(alone);
        }
    }
}

TEST(ParallelConversion, BoundariesAtEveryPlace)
{
    // The two later sections, so that a case can vary the first one and still show whether reading
    // carries on correctly after it.
    const std::string rest = " CathodeN 5 6 : CathodeP 7 8 :";
    struct {
        const char* why;
        std::string text;
    } const cases[] = {
        {"CR LF line ends", "head \r\nANODE \r\n1 2\r\n3 4\r\n-1.5E+00\t2.5E-09\r\n: \r\n" + rest},
        {"lone CRs join and end lines", "ANODE \r1.5\r2.5\r3 4\r:" + rest},
        {"byte 26 before the end", "ANODE \n1 2\n3 4\n:\x1a" + rest},
        {"byte 26 after the last ':'", "ANODE 1 2 :" + rest + "\x1a junk"},
        {"':' right after a pair", "ANODE 1 2\n3 4: CathodeN\n5 6\n7 8\n: CathodeP 1 2\n:"},
        {"tokens before markers", "xANODE CathodeNo ANODE 1 2 : xCathodeN CathodeN 3 4 : CathodeP 5 6 :"},
        {"junk straddling a boundary", "ANODE \n1 2\n3 4\n1.2e+xyzzy 5\n:" + rest},
        {"pairs across lines", "ANODE \n1\n2\n3\n4 5\n6 7\n8\n:" + rest},
        {"three values to a line", "ANODE \n1 2 3\n4 5 6\n:" + rest},
        {"long digit strings", "ANODE \n123456789012345678901234567890 1.0000000000000000000001e-5\n2 3\n:" + rest},
        {"the forms of other programs", "ANODE \n-2.000000000000000000e+01\t-1.849061269410016433e-05\n"
                                        "-19.875\t-0.000018148\n+1.234567E-09 +1.2345650000000001E-09\n"
                                        "1.2345649999999999e-3 0.1\n:" + rest},
        {"three pairs a line", "ANODE \n1.5 2.5 3.5 4.5 5.5 6.5\n7.5 8.5 9.5 1.25 2.25 3.25\n:" + rest},
        {"usual and other shapes mixed", "ANODE \n1 2\n1e5 2.5\n123456789 3\n4 5\n+.5 -7.\n6 7\n:" + rest},
        {"separators between pairs", "ANODE \n1 2\x01\n\xb0\n3 4\n\t\n5 6 :" + rest},
        {"a fault after a boundary", "ANODE \n1 2\n3 4\n5 x\n7 8\n:" + rest},
        {"a missing second number", "ANODE \n1 2\n3\n:\n" + rest},
        {"a marker swallowing a number", "ANODE 1 2 : CathodeN\n3 4 :" + rest},
        {"a glued marker", "ANODE 1 2 :\nCathodeN 3 4 :"},
        {"a label and a number in a marker token", "ANODE 1 2 : CathodeN\nsweep\t3 4 :" + rest},
        {"a number glued to a marker", "ANODE 1 2 : CathodeN-3 4 5\n:" + rest},
        {"end inside a pair", "ANODE \n1 2\n3 4\n5"},
        {"a zero byte between pairs", std::string("ANODE \n1 2\n3 4\n\0\n5 6\n:", 20) + rest},
        {"no marker", "nothing here\n1 2\n3 4\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // One more than the text's length, so the largest chunk holds the whole text and has no
        // boundary inside it.
        expect_same_at_every_boundary(c.text, c.text.size() + 1);
    }
}

TEST(ParallelConversion, GeneratedFilesValidAndMutated)
{
    // The fixed seed gives the same sequence of random numbers on each run, so a failing round can
    // be repeated.
    std::mt19937_64 rng(14);
    const char mutations[] = {'x', ':', '\r', '\n', '\x1a', ' ', '-', '.', 'e', '\0', '\xb5', '7'};
    for (int round = 0; round < 60 * TEST_SCALE; ++round) {
        // Every third round asks for junk at pair 50 of the last section. With 50 pairs or fewer
        // that index is never reached, and the text stays without junk.
        generated_measurement g = generate(rng, 1 + static_cast<int>(rng() % 300), round % 3 == 0 ? 50 : -1);
        std::string text = g.text;
        // Every other round, bytes changed, put in or taken out.
        for (int k = round % 2 == 0 ? 0 : 1 + static_cast<int>(rng() % 4); k > 0; --k) {
            // The text cannot be empty here: generate() puts in a heading and the markers, and at
            // most four bytes are taken out. The remainder is therefore defined, and `at` is the
            // index of an existing byte.
            size_t at = rng() % text.size();
            char byte = mutations[rng() % sizeof mutations];
            switch (rng() % 3) {
            case 0: text[at] = byte; break;
            case 1: text.insert(at, 1, byte); break;
            default: text.erase(at, 1); break;
            }
        }
        memory_conversion alone = convert_in_memory(text);
        // One size from 1 to 64, one from 64 to 4159, and one fixed larger size.
        const size_t chunks[] = {static_cast<size_t>(1 + rng() % 64), static_cast<size_t>(64 + rng() % 4096), 65536};
        for (size_t chunk : chunks) {
            unsigned workers = 1 + static_cast<unsigned>(rng() % 4);
            // Half of the runs get the input in one block, the others in blocks of 1 to 700 bytes.
            // The reference is read in one block, so the block size must not show in the result
            // either.
            size_t piece = rng() % 2 == 0 ? SIZE_MAX : static_cast<size_t>(1 + rng() % 700);
            memory_conversion parallel = convert_in_parallel(text, workers, chunk, piece);
            ASSERT_TRUE(same_conversion(parallel, alone))
                << "round " << round << ", chunks of " << chunk << ", " << workers << " workers, pieces of "
                << piece << "\n"
                << describe(parallel) << "\ninstead of\n"
                << describe(alone);
        }
    }
}

TEST(StretchPreparation, StretchesBeginWhereLinesBeginAndAtTheSecondNumberOfOddLines)
{
    struct expected_stretch {
        size_t begin;
        size_t end;
        size_t pairs;
        bool operator==(const expected_stretch& other) const
        {
            return begin == other.begin && end == other.end && pairs == other.pairs;
        }
    };
    struct {
        const char* why;
        std::string text;
        bool begins_a_line;
        std::vector<expected_stretch> stretches;
        std::string lines;
    } const cases[] = {
        {"two numbers a line", "1 2\n3 4\n:", true, {{0, 7, 2}}, "1,2\r\n3,4\r\n"},
        {"a chunk that begins inside a line", "2\n3 4\n5 6\n", false, {{2, 9, 2}}, "3,4\r\n5,6\r\n"},
        {"one number a line: the next line's is the other parity", "1\n2\n3\n:", true, {{0, 3, 1}, {2, 5, 1}},
         "1,2\r\n2,3\r\n"},
        {"three numbers a line, and the other parity", "1 2 3\n4 5 6\n:", true, {{0, 11, 3}, {2, 9, 2}},
         "1,2\r\n3,4\r\n5,6\r\n2,3\r\n4,5\r\n"},
        {"a pair of another shape ends the stretch", "1 2\n1e00005 3\n4 5\n", true, {{0, 3, 1}, {14, 17, 1}},
         "1,2\r\n4,5\r\n"},
        {"nothing but a section's end", ":\n: \n", true, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string text = c.text + std::string(TEXT_MODE_SLACK, '\0');
        line_buffer lines;
        std::vector<stretch> places;
        prepare_stretches(reinterpret_cast<const unsigned char*>(text.data()), c.text.size(), c.begins_a_line, lines,
                          places);
        std::vector<expected_stretch> stretches;
        for (const stretch& p : places) stretches.push_back({p.begin, p.end, p.pairs});
        EXPECT_EQ(stretches.size(), c.stretches.size());
        for (size_t i = 0; i < std::min(stretches.size(), c.stretches.size()); ++i) {
            EXPECT_TRUE(stretches[i] == c.stretches[i]) << "stretch " << i << ": " << stretches[i].begin << ".."
                                                        << stretches[i].end << ", " << stretches[i].pairs << " pairs";
        }
        EXPECT_EQ(std::string(lines.data(), lines.size()), c.lines);
    }
}

TEST(ParallelConversion, TakesAlmostEveryPairFromTheStretchesMadeAhead)
{
    // What the workers are for: where a file has the usual lines, the
    // conversion writes what they made instead of reading the pairs itself.
    struct {
        const char* why;
        const char* line;  // a printf format of one line, given the line's index twice
        size_t pairs_a_line_times_two;
    } const cases[] = {
        {"one pair a line", "%d.5E-01\t-%d.25E-09\r\n", 2},
        {"two pairs a line", "%d.5 1.5 2.5 -%d.25e-9\r\n", 4},
        {"three numbers a line", "%d.5 1.5 -%d.25e-9\r\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string body;
        char line[64];
        const int lines = 20000;  // an even count: whole pairs in every case
        for (int i = 0; i < lines; ++i) {
            std::snprintf(line, sizeof line, c.line, i, i);
            body += line;
        }
        std::string text;
        for (const section& s : SECTIONS) text += std::string(s.marker) + " \r\n" + body + ": \r\n";
        size_t pairs = SECTION_COUNT * lines * c.pairs_a_line_times_two / 2;
        parallel_reader reader(text, SIZE_MAX, parallel_settings{2, 16 * 1024});
        ASSERT_TRUE(reader.start());
        text_input in(reader);
        memory_conversion parallel = copy_in_memory(in, &reader);
        ASSERT_TRUE(parallel.outcome.copied());
        ASSERT_TRUE(same_conversion(parallel, convert_in_memory(text)));
        EXPECT_GE(reader.pairs_taken(), pairs * 95 / 100) << "of " << pairs;
    }
}

// The kernel copies into a page-aligned buffer faster: every read of the
// measurement file lands on a page's start, read by one thread or by the
// workers, and a page buffer of any size begins on one.
// A file of 4 GiB or more on a build whose size_t has 32 bits: the chunks
// past 4 GiB are read where they lie.
TEST(ParallelConversion, ChunksPastFourGibibytesBeginWhereTheyLie)
{
    constexpr std::int64_t CHUNK = 512 * 1024;
    EXPECT_EQ(parallel_reader::chunk_offset(8192, CHUNK), std::int64_t{1} << 32);
    EXPECT_EQ(parallel_reader::chunk_offset(8800, CHUNK), 8800 * CHUNK);
}

// Chunks sized to the file: a few megabytes keep every worker at work;
// whole 64 KiB steps, from 64 KiB to 512 KiB.
TEST(ParallelConversion, ChunksAreSizedToTheFile)
{
    constexpr size_t KIB = 1024;
    struct {
        std::int64_t file;
        unsigned workers;
        size_t chunk;
    } const cases[] = {
        {4 << 20, 8, 128 * KIB}, {5 << 20, 8, 128 * KIB}, {10 << 20, 8, 320 * KIB}, {16 << 20, 8, 512 * KIB},
        {std::int64_t{1} << 34, 8, 512 * KIB}, {4 << 20, 1, 512 * KIB}, {1 << 20, 15, 64 * KIB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.file) + " bytes, " + std::to_string(c.workers) + " workers");
        EXPECT_EQ(chunk_size_for(c.file, c.workers), c.chunk);
    }
}

TEST(PageBuffers, ReadsLandOnPages)
{
    static std::atomic<int> reads;
    static std::atomic<int> unaligned;
    auto note = [](const void* buf, size_t n) {
        if (n < 64 * 1024) return;  // a lock file's record, read into a small buffer of its own
        ++reads;
        if (!page_aligned(buf)) ++unaligned;
    };
    static void (*noted)(const void*, size_t) = note;
    conversion_folder folder("aligned");
    std::string body;
    for (int i = 0; i < 300000; ++i) body += std::to_string(i) + ".25\t-" + std::to_string(i) + ".5E-9\r\n";
    write_file(folder.file("run7.prb"), "head \r\nANODE \r\n" + body + ": CathodeN 1 2 : CathodeP 3 4 :\r\n");
    // Only reads that bring bytes: the one that finds the end copies none.
    sys.read = [](int fd, void* buf, size_t n) {
        ssize_t done = real_sys_io().read(fd, buf, n);
        if (done > 0) noted(buf, n);
        return done;
    };
    sys.pread = [](int fd, void* buf, size_t n, std::int64_t offset) {
        ssize_t done = real_sys_io().pread(fd, buf, n, offset);
        if (done > 0) noted(buf, n);
        return done;
    };
    for (unsigned workers : {0u, 3u}) {
        SCOPED_TRACE(workers);
        reads = unaligned = 0;
        conversion_settings settings;
        settings.threads.workers = workers;
        settings.parallel_from = 1;
        EXPECT_TRUE(convert_measurement_file(folder.base(), settings).succeeded);
        EXPECT_GT(reads.load(), 10);
        EXPECT_EQ(unaligned.load(), 0);
    }
    sys = real_sys_io();
    for (size_t size : {size_t{1}, size_t{64}, PAGE_SIZE + 1, STREAM_BUFFER_SIZE}) {
        EXPECT_TRUE(page_aligned(page_buffer(size).data())) << size;
    }
}

}  // namespace
}  // namespace daqsplit
