// Per-value cost of reading and printing, beside the standard library's
// from_chars and to_chars on the same values as yardsticks (they round by
// other rules, so only their time matters here).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "conversion/section_lines.h"
#include "text_stream/text_input.h"
#include "text_stream/text_output.h"
#include "value_text/value_text.h"

namespace {

using namespace daqsplit;

// Values in the forms a DAQ writes, blank-separated as in a measurement file.
const std::vector<std::string>& texts()
{
    // The fixed seed, and taking the engine's numbers without a distribution, give the same draws
    // on every run, so times can be compared.
    static const std::vector<std::string> all = [] {
        std::mt19937_64 rng(42);
        std::vector<std::string> out;
        static const char* const forms[] = {"%.3f", "%g", "%.6E", "%.7E"};
        for (int i = 0; i < 4096; ++i) {
            // Volts climb from -20 in steps of 0.125 and start over after -20 + 0.125 * 320 = 20.
            double volts = -20 + 0.125 * static_cast<double>(i % 321);
            double amps = 2.3456789e-9 * volts * volts * volts * (1 + 0.01 * static_cast<double>(rng() % 7));
            char text[40];
            std::snprintf(text, sizeof text, forms[rng() % 4], volts);
            out.emplace_back(text);
            // Currents stay below about 2e-5 in size, which %.3f would print as 0.000, so the
            // index starts at 2 and only the exponential forms are drawn.
            std::snprintf(text, sizeof text, forms[2 + rng() % 2], amps);
            out.emplace_back(text);
        }
        return out;
    }();
    return all;
}

const std::string& joined()
{
    static const std::string all = [] {
        std::string s;
        // The last text gets its blank too; the from_chars loop relies on one character to step
        // over after each number.
        for (const std::string& t : texts()) s += t + " ";
        return s;
    }();
    return all;
}

const std::vector<double>& values()
{
    static const std::vector<double> all = [] {
        std::vector<double> out;
        // Parsed back from the texts, so a current has just the seven or eight digits its text
        // kept.
        for (const std::string& t : texts()) out.push_back(std::strtod(t.c_str(), nullptr));
        return out;
    }();
    return all;
}

void BM_read_value(benchmark::State& state)
{
    // The values many times over in one stream, so that the stream's
    // set-up (its buffers) is no measurable part of reading a value.
    static const std::string text = [] {
        std::string many;
        for (int i = 0; i < 32; ++i) many += joined();
        return many;
    }();
    size_t count = 32 * texts().size();
    for (auto _ : state) {
        text_input in(text);
        double v = 0;
        for (size_t i = 0; i < count; ++i) {
            read_value(in, v);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_read_value);

void BM_from_chars(benchmark::State& state)
{
    const std::string& text = joined();
    for (auto _ : state) {
        const char* p = text.data();
        const char* end = p + text.size();
        double v = 0;
        while (p < end) {
            // from_chars stops at the blank and does not skip white space itself, hence the + 1;
            // after the last number it makes p equal to end.
            p = std::from_chars(p, end, v).ptr + 1;
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts().size()));
}
BENCHMARK(BM_from_chars);

void BM_write_value(benchmark::State& state)
{
    std::string sink;
    sink.reserve(1 << 20);
    for (auto _ : state) {
        sink.clear();
        text_output out(&sink);
        for (double v : values()) write_value(out, v);
        out.flush();
        benchmark::DoNotOptimize(sink.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values().size()));
}
BENCHMARK(BM_write_value);

void BM_to_chars_general_6(benchmark::State& state)
{
    std::string sink(1 << 20, '\0');
    for (auto _ : state) {
        char* p = sink.data();
        // The values lie end to end without separators. With 2 * 4096 values at no more than 32
        // characters each, at most 262144 of the 1048576 bytes are used, so p + 32 stays inside
        // the buffer.
        for (double v : values()) p = std::to_chars(p, p + 32, v, std::chars_format::general, 6).ptr;
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values().size()));
}
BENCHMARK(BM_to_chars_general_6);

}  // namespace

// The kernel of a section: pairs of the usual shape, as a DAQ writes them
// (`-1.500000E+00` volts, `-1.2332979E-09` amperes) and in `%.9f`, printed
// as section lines straight from held text.
void print_pairs(benchmark::State& state, const char* volts_form, const char* amps_form)
{
    std::mt19937_64 rng(7);
    std::string text;
    size_t pairs = 0;
    for (int i = 0; i < 20000; ++i, ++pairs) {
        double volts = -20 + 0.125 * static_cast<double>(i % 321);
        double amps = 2.3456789e-9 * volts * volts * volts * (1 + 0.01 * static_cast<double>(rng() % 7));
        char line[80];
        std::snprintf(line, sizeof line, volts_form, volts);
        text += line;
        text += '\t';
        std::snprintf(line, sizeof line, amps_form, amps);
        text += line;
        text += "\r\n";
    }
    text += ':';
    std::vector<unsigned char> held(text.begin(), text.end());
    held.resize(text.size() + 1 + HELD_READABLE, 0);
    std::vector<char> out(2 * text.size() + LINE_ROOM);
    const unsigned char* begin = held.data();
    const unsigned char* end = begin + text.size();
    for (auto _ : state) {
        printed_pairs printed = print_usual_pairs(begin, end, out.data(), out.data() + out.size());
        benchmark::DoNotOptimize(printed.out);
        if (printed.count != pairs) state.SkipWithError("not every pair took the kernel");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pairs));
}
BENCHMARK_CAPTURE(print_pairs, daq, "%.6E", "%.7E");
BENCHMARK_CAPTURE(print_pairs, fixed, "%.3f", "%.9f");

BENCHMARK_MAIN();
