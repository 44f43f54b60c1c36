// velmora_pass_rate.exe [--rounds N] [--seconds S]: Velmora's pass rate against the stand-in,
// beside the rate of the stand-in's bare client (VelmoraBench.exe --bare-client), measured in
// alternating rounds; scripts/perf runs it quiet and under load.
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
#include "wine_test_support.h"

#include <windows.h>

#include <tlhelp32.h>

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
};

double ticksToSeconds(const FILETIME& t) {
    return static_cast<double>((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) / 1e7;
}

// Calls `each` with every thread of the process, opened with `access`.
template <typename Each> void forEachThread(DWORD processId, DWORD access, Each each) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return;
    }
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != processId) {
            continue;
        }
        HANDLE thread = OpenThread(access, FALSE, entry.th32ThreadID);
        if (thread != nullptr) {
            each(thread);
            CloseHandle(thread);
        }
    }
    CloseHandle(snapshot);
}

// User + kernel time of the process's threads, in seconds. Summed thread by thread: Wine
// gives the times of another process only that way (GetProcessTimes reports 0 there).
double cpuSeconds(DWORD processId) {
    double total = 0;
    forEachThread(processId, THREAD_QUERY_INFORMATION, [&](HANDLE thread) {
        FILETIME created, ended, kernel, user;
        if (GetThreadTimes(thread, &created, &ended, &kernel, &user)) {
            total += ticksToSeconds(kernel) + ticksToSeconds(user);
        }
    });
    return total;
}

void setRunning(DWORD processId, bool running) {
    forEachThread(processId, THREAD_SUSPEND_RESUME, [&](HANDLE thread) {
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
    const double cpuStart = cpuSeconds(client.processId);
    const std::uint32_t first = sim.exchanges();
    const double start = now();
    Sleep(SLICE_MS);
    const std::uint32_t last = sim.exchanges();
    const double end = now();
    const double cpuEnd = cpuSeconds(client.processId);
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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(argv[i + 1], &end, 10);
        if (end == argv[i + 1] || *end != '\0' || value == 0 || value > 1000) {
            return false;
        }
        if (std::strcmp(argv[i], "--rounds") == 0) {
            options.rounds = static_cast<unsigned>(value);
        } else if (std::strcmp(argv[i], "--seconds") == 0) {
            options.seconds = static_cast<unsigned>(value);
        } else {
            return false;
        }
    }
    return argc % 2 == 1;
}

int measure(const Options& options) {
    winetest::Sim sim;
    if (!sim.start() || !sim.openAircraft737()) {
        std::fprintf(stderr, "pass_rate: the stand-in did not start\n");
        return 1;
    }
    winetest::VelmoraProcess velmoraProcess;
    Client velmora{"Velmora.exe"};
    if (!velmoraProcess.start(SETTINGS_737)) {
        std::fprintf(stderr, "pass_rate: Velmora.exe did not start\n");
        return 1;
    }
    velmora.processId = velmoraProcess.process().id();
    if (!settle(sim, velmora)) {
        return 1;
    }
    // Ended by this program when the rounds are over; until then it must not stop by itself.
    winetest::ChildProcess bareProcess;
    Client bare{"the bare client"};
    const unsigned bareSeconds = options.rounds * options.seconds * 4 + 600;
    if (!bareProcess.start(winetest::simExe(), "--bare-client " + std::to_string(bareSeconds))) {
        std::fprintf(stderr, "pass_rate: the bare client did not start\n");
        return 1;
    }
    bare.processId = bareProcess.id();
    if (!settle(sim, bare)) {
        return 1;
    }

    std::printf("%-6s %-8s %12s %12s %7s %14s %10s %14s\n", "round", "first", "Velmora/s", "bare/s",
                "ratio", "CPU ms/1000", "CPU ms/s", "bare ms/1000");
    std::vector<double> ratios, velmoraRates, bareRates, cpuPer1000, cpuPerSecond, bareCpuPer1000;
    for (unsigned round = 1; round <= options.rounds; ++round) {
        Client* order[2] = {&velmora, &bare};
        if (round % 2 == 0) {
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
            std::fprintf(stderr, "pass_rate: round %u did not measure idle passes of both\n",
                         round);
            return 1;
        }
        const double ratio = velmora.rate() / bare.rate();
        const double per1000 = velmora.cpu / velmora.exchanges * 1000;
        const double perSecond = velmora.cpu / velmora.seconds;
        const double barePer1000 = bare.cpu / bare.exchanges * 1000;
        std::printf("%-6u %-8s %12.1f %12.1f %7.3f %14.2f %10.1f %14.2f\n", round,
                    order[0] == &velmora ? "Velmora" : "bare", velmora.rate(), bare.rate(), ratio,
                    per1000 * 1000, perSecond * 1000, barePer1000 * 1000);
        std::fflush(stdout);
        ratios.push_back(ratio);
        velmoraRates.push_back(velmora.rate());
        bareRates.push_back(bare.rate());
        cpuPer1000.push_back(per1000);
        cpuPerSecond.push_back(perSecond);
        bareCpuPer1000.push_back(barePer1000);
    }

    // Both let run again: Velmora is closed as a user closes it, the bare client ended.
    setRunning(velmora.processId, true);
    setRunning(bare.processId, true);
    bareProcess.kill();
    HWND window = winetest::findWindow(winetest::MAIN_WINDOW_CLASS, nullptr, velmora.processId);
    if (window != nullptr) {
        PostMessageA(window, WM_CLOSE, 0, 0);
    }
    if (!velmoraProcess.process().wait(WAIT_MS)) {
        velmoraProcess.process().kill();
    }

    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("pass rate, Velmora / bare client: median %.3f, spread %.3f .. %.3f (%u rounds "
                "of %u s each)\n",
                median(ratios), *low, *high, options.rounds, options.seconds);
    std::printf("Velmora: median %.0f passes/s; CPU %.2f ms per 1000 passes, %.1f ms per "
                "second\n",
                median(velmoraRates), median(cpuPer1000) * 1000, median(cpuPerSecond) * 1000);
    std::printf("bare client: median %.0f exchanges/s; CPU %.2f ms per 1000 exchanges\n",
                median(bareRates), median(bareCpuPer1000) * 1000);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: velmora_pass_rate.exe [--rounds N] [--seconds S]\n");
        return 2;
    }
    return measure(options);
}
