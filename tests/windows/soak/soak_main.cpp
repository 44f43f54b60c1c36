// VelmoraSoak.exe: a soak run of Velmora.exe against the stand-in under faults (soak_run.h),
// for scripts/soak and the short ctest runs.
//
//   VelmoraSoak.exe --plane 737|747 [--seconds N] [--fault-every S] [--seed N]
//                   [--report FILE] [--verbose]
//
// Prints the report; exit code 0 when every check held, 1 when one failed, 2 bad arguments.
#include "soak_run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Returns true only when the whole text is a decimal number from low to high: strtoul leaves `end`
// at the first character it could not use, so "10s" fails on the 's' and an empty text on end ==
// text. `out` is written only on success, so a refused value leaves the option as it was.
bool number(const char* text, std::uint32_t low, std::uint32_t high, std::uint32_t& out) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) {
        return false;
    }
    out = static_cast<std::uint32_t>(value);
    return true;
}

constexpr const char* USAGE =
    "usage: VelmoraSoak.exe --plane 737|747 [--seconds N] [--fault-every S] [--seed N]\n"
    "                       [--report FILE] [--verbose]\n";

} // namespace

int main(int argc, char** argv) {
    soakrun::SoakOptions options;
    const char* reportPath = nullptr;
    bool planeGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        // Null for the last argument, which makes `ok` false, so an option that lacks its value
        // falls through to the final else and the usage text.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = value != nullptr;
        if (std::strcmp(option, "--verbose") == 0) {
            options.verbose = true;
            // This option takes no value, so it must skip the ++i at the bottom, which would
            // swallow the option after it.
            continue;
        } else if (std::strcmp(option, "--plane") == 0 && ok) {
            planeGiven = std::strcmp(value, "737") == 0 || std::strcmp(value, "747") == 0;
            ok = planeGiven;
            // Any text other than "747" sets B737 here, but `ok` is already false for a bad one
            // and main returns 2 before a run is made.
            options.plane =
                std::strcmp(value, "747") == 0 ? offsetmap::Plane::B747 : offsetmap::Plane::B737;
        } else if (std::strcmp(option, "--seconds") == 0 && ok) {
            ok = number(value, 10, 7 * 24 * 3600, options.seconds);
        } else if (std::strcmp(option, "--fault-every") == 0 && ok) {
            ok = number(value, 1, 3600, options.faultEverySeconds);
        } else if (std::strcmp(option, "--seed") == 0 && ok) {
            ok = number(value, 0, 0xFFFFFFFFu, options.seed);
        } else if (std::strcmp(option, "--report") == 0 && ok) {
            reportPath = value;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fputs(USAGE, stderr);
            return 2;
        }
        ++i;
    }
    if (!planeGiven) {
        std::fputs(USAGE, stderr);
        return 2;
    }

    soakrun::SoakRun run(options);
    const bool passed = run.run();
    const std::string report = run.report();
    // Printed and flushed before the file is tried, so a report path that cannot be opened does
    // not lose the report; it does not change the exit code either.
    std::fputs(report.c_str(), stdout);
    std::fflush(stdout);
    if (reportPath != nullptr) {
        if (std::FILE* file = std::fopen(reportPath, "w")) {
            std::fputs(report.c_str(), file);
            std::fclose(file);
        } else {
            std::fprintf(stderr, "VelmoraSoak: cannot write %s\n", reportPath);
        }
    }
    return passed ? 0 : 1;
}
