// Writes a realistic measurement file of about the given size: header lines,
// the three sections in order, CR LF line ends, and values in the forms a
// DAQ writes (-1.500000E+1, 2.3456789E-9, 0.125, 12).
//
//   generate_measurement MEGABYTES SEED > run.prb
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

void put_volts(std::string& out, std::mt19937_64& rng, double v)
{
    static const char* const forms[] = {"%.3f", "%g", "%.6E", "%.6E"};
    char text[40];
    std::snprintf(text, sizeof text, forms[rng() % 4], v);
    out += text;
}

void put_amps(std::string& out, std::mt19937_64& rng, double v)
{
    char text[40];
    std::snprintf(text, sizeof text, rng() % 2 ? "%.7E" : "%.6E", v);
    out += text;
}

void write_section(std::FILE* file, const char* marker, std::uint64_t bytes, std::mt19937_64& rng)
{
    std::string out = std::string(marker) + " \r\n";
    std::uniform_real_distribution<double> noise(-0.02, 0.02);
    std::uint64_t written = 0;
    for (long i = 0; written < bytes; ++i) {
        double volts = -20 + 0.125 * static_cast<double>(i % 321);
        double amps = 2.3456789e-9 * volts * volts * volts * (1 + noise(rng));
        put_volts(out, rng, volts);
        out += '\t';
        put_amps(out, rng, amps);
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
    if (argc != 3) {
        std::fprintf(stderr, "usage: generate_measurement MEGABYTES SEED > FILE.prb\n");
        return 2;
    }
    std::uint64_t bytes = std::strtoull(argv[1], nullptr, 10) << 20;
    std::mt19937_64 rng(std::strtoull(argv[2], nullptr, 10));
    std::fputs("Probe station DAQ measurement file \r\nRun: generated   Wafer: W01 \r\n"
               "Temperature 295.0 K \r\n\r\n",
               stdout);
    write_section(stdout, "ANODE", bytes / 3, rng);
    std::fputs("Cathode N side sweep \r\n", stdout);
    write_section(stdout, "CathodeN", bytes / 3, rng);
    std::fputs("Cathode P side sweep \r\n", stdout);
    write_section(stdout, "CathodeP", bytes / 3, rng);
    std::fputs("End of run\r\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
