// Writes a realistic measurement file of about the given size: header lines,
// the three sections in order, CR LF line ends, and values in the forms a
// DAQ writes (-1.500000E+1, 2.3456789E-9, 0.125, 12), or all in one form
// that another program writes:
//
//   daq    the forms above (the default)
//   smu    %+.6E for both, as a source-measure unit's export
//   g      %g for both
//   fixed  %.3f volts, %.9f amperes
//   numpy  %.18e for both, numpy.savetxt's default
//   mix    the DAQ's forms, with 8 % of the currents in %.9f
//
//   generate_measurement MEGABYTES SEED [FORM] > run.prb
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

enum class form { daq, smu, g, fixed, numpy, mix };

void put(std::string& out, const char* format, double v)
{
    char text[40];
    std::snprintf(text, sizeof text, format, v);
    out += text;
}

void put_volts(std::string& out, std::mt19937_64& rng, double v, form f)
{
    static const char* const daq[] = {"%.3f", "%g", "%.6E", "%.6E"};
    switch (f) {
    case form::smu: return put(out, "%+.6E", v);
    case form::g: return put(out, "%g", v);
    case form::fixed: return put(out, "%.3f", v);
    case form::numpy: return put(out, "%.18e", v);
    default: return put(out, daq[rng() % 4], v);
    }
}

void put_amps(std::string& out, std::mt19937_64& rng, double v, form f)
{
    switch (f) {
    case form::smu: return put(out, "%+.6E", v);
    case form::g: return put(out, "%g", v);
    case form::fixed: return put(out, "%.9f", v);
    case form::numpy: return put(out, "%.18e", v);
    case form::mix:
        if (rng() % 100 < 8) return put(out, "%.9f", v);
        [[fallthrough]];
    default: return put(out, rng() % 2 ? "%.7E" : "%.6E", v);
    }
}

bool form_named(const std::string& name, form& f)
{
    const char* const names[] = {"daq", "smu", "g", "fixed", "numpy", "mix"};
    for (int i = 0; i < 6; ++i) {
        if (name == names[i]) {
            f = static_cast<form>(i);
            return true;
        }
    }
    return false;
}

void write_section(std::FILE* file, const char* marker, std::uint64_t bytes, std::mt19937_64& rng, form f)
{
    std::string out = std::string(marker) + " \r\n";
    std::uniform_real_distribution<double> noise(-0.02, 0.02);
    std::uint64_t written = 0;
    for (long i = 0; written < bytes; ++i) {
        double volts = -20 + 0.125 * static_cast<double>(i % 321);
        double amps = 2.3456789e-9 * volts * volts * volts * (1 + noise(rng));
        put_volts(out, rng, volts, f);
        out += '\t';
        put_amps(out, rng, amps, f);
        out += "\r\n";
        if (out.size() > (1 << 16)) {
            written += std::fwrite(out.data(), 1, out.size(), file);
            out.clear();
        }
    }
    out += ": \r\n";
    std::fwrite(out.data(), 1, out.size(), file);
}

}  // namespace

int main(int argc, char** argv)
{
    form f = form::daq;
    if (argc < 3 || argc > 4 || (argc == 4 && !form_named(argv[3], f))) {
        std::fprintf(stderr, "usage: generate_measurement MEGABYTES SEED [daq|smu|g|fixed|numpy|mix] > FILE.prb\n");
        return 2;
    }
    std::uint64_t bytes = std::strtoull(argv[1], nullptr, 10) << 20;
    std::mt19937_64 rng(std::strtoull(argv[2], nullptr, 10));
    std::fputs("Probe station DAQ measurement file \r\nRun: generated   Wafer: W01 \r\n"
               "Temperature 295.0 K \r\n\r\n",
               stdout);
    write_section(stdout, "ANODE", bytes / 3, rng, f);
    std::fputs("Cathode N side sweep \r\n", stdout);
    write_section(stdout, "CathodeN", bytes / 3, rng, f);
    std::fputs("Cathode P side sweep \r\n", stdout);
    write_section(stdout, "CathodeP", bytes / 3, rng, f);
    std::fputs("End of run\r\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
