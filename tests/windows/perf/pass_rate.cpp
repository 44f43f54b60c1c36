// velmora_pass_rate.exe [--rounds N] [--seconds S] [--calibrate | --monitor]: Velmora's pass
// rate against
// the stand-in, beside the rate of the stand-in's bare client (VelmoraBench.exe --bare-client),
// measured in alternating rounds; scripts/perf runs it quiet and under load. With
// --calibrate a second bare client takes Velmora's place: the ratio of two identical
// clients shows what the machine's own noise does to the figures. With --monitor, Velmora runs
// with its monitor window open (View / Monitor...), which drains its feed ten times a second.
//
// Both clients run at once, connected to one stand-in, but only one of them is let run at a
// time: the other one's threads are suspended. A round gives each S seconds in slices of one
// second that take turns, the first turn going to Velmora in odd rounds and to the bare
// client in even ones, so that whatever else the machine does falls on both alike.
//
// Passes are counted from outside, at the stand-in: its count of exchanges answered 1 during
// a slice (an idle 737 pass makes exactly one exchange, its 23 reads, and the check after
// each slice shows that it did). CPU time is the user + kernel time of the client's threads
// over its slices.
//
// Prints one line per round and the medians, the ratio's spread (lowest and highest round)
// included. Exit code 0 when every measurement was made, 1 if not, 2 for bad arguments.
#include "app/monitor_window.h"
#include "app/resource.h"
#include "wine_test_support.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using winetest::WAIT_MS;
using winetest::waitUntil;

constexpr const char* SETTINGS_737 = "[General]\nPlane=737\n[Screen]\nMinimize=0\n";
// The exchange of an idle 737 pass: the command word and 22 input bytes, no write.
constexpr std::uint32_t IDLE_PASS_READS = 23;
// A client runs this long before it is first measured: the connect, the first passes that
// write the whole map and the start of a process are not what is measured.
constexpr std::uint32_t SETTLE_MS = 1000;
// After a client is let run again, this long passes before its slice is counted.
constexpr std::uint32_t RESUME_SETTLE_MS = 100;
constexpr std::uint32_t SLICE_MS = 1000;

struct Options {
    unsigned rounds = 8;
    unsigned seconds = 5;
    bool calibrate = false;
    bool monitor = false; // Velmora's monitor window open
};

void setRunning(DWORD processId, bool running) {
    winetest::forEachThread(processId, THREAD_SUSPEND_RESUME, [&](HANDLE thread) {
        if (running) {
            ResumeThread(thread);
        } else {
            SuspendThread(thread);
        }
    });
}

double now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// One of the two clients, and what its slices added up to.
struct Client {
    const char* name;
    DWORD processId = 0;
    double exchanges = 0;
    double seconds = 0;
    double cpu = 0;
    bool idlePasses = true; // every slice ended with an idle pass's exchange

    void clear() {
        exchanges = 0;
        seconds = 0;
        cpu = 0;
    }
    double rate() const { return seconds > 0 ? exchanges / seconds : 0; }
};

// Lets the client run for one slice and counts it; suspended again afterwards.
void runSlice(const winetest::Sim& sim, Client& client) {
    setRunning(client.processId, true);
    Sleep(RESUME_SETTLE_MS);
    const double cpuStart = winetest::processCpuSeconds(client.processId);
    const std::uint32_t first = sim.exchanges();
    const double start = now();
    Sleep(SLICE_MS);
    const std::uint32_t last = sim.exchanges();
    const double end = now();
    const double cpuEnd = winetest::processCpuSeconds(client.processId);
    setRunning(client.processId, false);

    const std::vector<sim::SimExchange> log = sim.exchangeLog();
    if (log.empty() || log.back().reads != IDLE_PASS_READS || log.back().writes != 0) {
        client.idlePasses = false;
    }
    client.exchanges += static_cast<double>(last - first);
    client.seconds += end - start;
    client.cpu += cpuEnd - cpuStart;
}

// Waits until the new client's exchanges flow, lets it settle, and suspends it.
bool settle(const winetest::Sim& sim, const Client& client) {
    const std::uint32_t before = sim.exchanges();
    if (!waitUntil([&] { return sim.exchanges() > before + 10; }, WAIT_MS)) {
        std::fprintf(stderr, "pass_rate: %s made no exchanges\n", client.name);
        return false;
    }
    Sleep(SETTLE_MS);
    setRunning(client.processId, false);
    return true;
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--calibrate") == 0) {
            options.calibrate = true;
            continue;
        }
        if (std::strcmp(argv[i], "--monitor") == 0) {
            options.monitor = true;
            continue;
        }
        unsigned* number = std::strcmp(argv[i], "--rounds") == 0    ? &options.rounds
                           : std::strcmp(argv[i], "--seconds") == 0 ? &options.seconds
                                                                    : nullptr;
        if (number == nullptr || i + 1 >= argc) {
            return false;
        }
        char* end = nullptr;
        const unsigned long value = std::strtoul(argv[++i], &end, 10);
        if (end == argv[i] || *end != '\0' || value == 0 || value > 1000) {
            return false;
        }
        *number = static_cast<unsigned>(value);
    }
    return true;
}

// A bare client that runs until this program ends it: longer than all rounds can take.
bool startBareClient(winetest::ChildProcess& process, const Options& options) {
    const unsigned seconds = options.rounds * options.seconds * 4 + 600;
    return process.start(winetest::simExe(), "--bare-client " + std::to_string(seconds));
}

// Opens Velmora's monitor by its menu command, as a user does.
bool openMonitor(DWORD processId) {
    HWND window = winetest::findWindow(winetest::MAIN_WINDOW_CLASS, nullptr, processId);
    if (window == nullptr) {
        return false;
    }
    PostMessageA(window, WM_COMMAND, IDM_MONITOR, 0);
    return winetest::findWindow(MONITOR_WINDOW_CLASS, nullptr, processId) != nullptr;
}

// What one round gave.
struct Round {
    double ratio; // Velmora's rate / the bare client's
    double rate;  // Velmora's
    double bareRate;
    double cpuPer1000;   // Velmora's CPU seconds per 1000 passes
    double cpuPerSecond; // Velmora's CPU seconds per second
    double bareCpuPer1000;
};

// The rounds, a line each; false when one did not measure idle passes of both clients.
// `who` names Velmora's column.
bool runRounds(const winetest::Sim& sim, Client& velmora, Client& bare, const Options& options,
               const char* who, std::vector<Round>& rounds) {
    const std::string rateHeading = std::string(who) + "/s";
    std::printf("%-6s %-8s %12s %12s %7s %14s %10s %14s\n", "round", "first", rateHeading.c_str(),
                "bare/s", "ratio", "CPU ms/1000", "CPU ms/s", "bare ms/1000");
    for (unsigned n = 1; n <= options.rounds; ++n) {
        Client* order[2] = {&velmora, &bare};
        if (n % 2 == 0) {
            std::swap(order[0], order[1]);
        }
        velmora.clear();
        bare.clear();
        for (unsigned slice = 0; slice < options.seconds * 1000 / SLICE_MS; ++slice) {
            runSlice(sim, *order[0]);
            runSlice(sim, *order[1]);
        }
        if (!velmora.idlePasses || !bare.idlePasses || velmora.exchanges == 0 ||
            bare.exchanges == 0) {
            std::fprintf(stderr, "pass_rate: round %u did not measure idle passes of both\n", n);
            return false;
        }
        const Round round{velmora.rate() / bare.rate(),
                          velmora.rate(),
                          bare.rate(),
                          velmora.cpu / velmora.exchanges * 1000,
                          velmora.cpu / velmora.seconds,
                          bare.cpu / bare.exchanges * 1000};
        std::printf("%-6u %-8s %12.1f %12.1f %7.3f %14.2f %10.1f %14.2f\n", n,
                    order[0] == &velmora ? who : "bare", round.rate, round.bareRate, round.ratio,
                    round.cpuPer1000 * 1000, round.cpuPerSecond * 1000,
                    round.bareCpuPer1000 * 1000);
        std::fflush(stdout);
        rounds.push_back(round);
    }
    return true;
}

// The median over the rounds of one figure.
double median(const std::vector<Round>& rounds, double Round::*figure) {
    std::vector<double> values;
    for (const Round& round : rounds) {
        values.push_back(round.*figure);
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void printSummary(const std::vector<Round>& rounds, const Options& options, const char* who) {
    const auto [low, high] =
        std::minmax_element(rounds.begin(), rounds.end(),
                            [](const Round& a, const Round& b) { return a.ratio < b.ratio; });
    std::printf("pass rate, %s / bare client: median %.3f, spread %.3f .. %.3f (%u rounds of %u "
                "s each)\n",
                who, median(rounds, &Round::ratio), low->ratio, high->ratio, options.rounds,
                options.seconds);
    std::printf("%s: median %.0f passes/s; CPU %.2f ms per 1000 passes, %.1f ms per second\n", who,
                median(rounds, &Round::rate), median(rounds, &Round::cpuPer1000) * 1000,
                median(rounds, &Round::cpuPerSecond) * 1000);
    std::printf("bare client: median %.0f exchanges/s; CPU %.2f ms per 1000 exchanges\n",
                median(rounds, &Round::bareRate), median(rounds, &Round::bareCpuPer1000) * 1000);
}

int measure(const Options& options) {
    winetest::Sim sim;
    if (!sim.start() || !sim.openAircraft737()) {
        std::fprintf(stderr, "pass_rate: the stand-in did not start\n");
        return 1;
    }
    // The processes end with this function, killed if still running (suspended ones too).
    winetest::VelmoraProcess velmoraProcess;
    winetest::ChildProcess secondBare; // in Velmora's place, to calibrate
    Client velmora{options.calibrate ? "the second bare client" : "Velmora.exe"};
    if (options.calibrate ? !startBareClient(secondBare, options)
                          : !velmoraProcess.start(SETTINGS_737)) {
        std::fprintf(stderr, "pass_rate: %s did not start\n", velmora.name);
        return 1;
    }
    velmora.processId = options.calibrate ? secondBare.id() : velmoraProcess.process().id();
    if (options.monitor && !options.calibrate && !openMonitor(velmora.processId)) {
        std::fprintf(stderr, "pass_rate: the monitor window did not open\n");
        return 1;
    }
    if (!settle(sim, velmora)) {
        return 1;
    }
    winetest::ChildProcess bareProcess;
    Client bare{"the bare client"};
    if (!startBareClient(bareProcess, options)) {
        std::fprintf(stderr, "pass_rate: the bare client did not start\n");
        return 1;
    }
    bare.processId = bareProcess.id();
    if (!settle(sim, bare)) {
        return 1;
    }

    const char* who = options.calibrate ? "bare 2"
                      : options.monitor ? "Velmora+monitor"
                                        : "Velmora";
    std::vector<Round> rounds;
    if (!runRounds(sim, velmora, bare, options, who, rounds)) {
        return 1;
    }

    // Velmora is let run again and closed as a user closes it.
    if (!options.calibrate) {
        setRunning(velmora.processId, true);
        HWND window = winetest::findWindow(winetest::MAIN_WINDOW_CLASS, nullptr, velmora.processId);
        if (window != nullptr) {
            PostMessageA(window, WM_CLOSE, 0, 0);
        }
        if (!velmoraProcess.process().wait(WAIT_MS)) {
            std::fprintf(stderr, "pass_rate: Velmora.exe did not close\n");
            return 1;
        }
    }
    printSummary(rounds, options, who);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: velmora_pass_rate.exe [--rounds N] [--seconds S] [--calibrate | "
                     "--monitor]\n");
        return 2;
    }
    return measure(options);
}
