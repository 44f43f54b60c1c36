// velmora_cost.exe [--velmora PATH] [--rates LIST] [--seconds S] [--repeats K]
//                  [--commands N] [--writer-commands N]
//
// What Velmora costs the simulator's side, and what a cap on its passes a second costs in
// latency, measured from outside the program, at the stand-in (scripts/perf runs it;
// docs/performance.md has the figures):
//
//  - the CPU time per second of the stand-in's FSUIPC thread, the one that serves every
//    exchange (with the real simulator, FSUIPC serves them on the simulator's own thread):
//    with no client, with the bare client (VelmoraBench.exe --bare-client), and with Velmora
//    at each rate; beside it the client's own CPU per second and its exchanges per second;
//  - command latency: from the moment the stand-in serves a hardware client's write of a
//    command into 0x9400 to the moment the command reaches the aircraft's window, and the
//    same for one detent of the step encoder 0x94F8 (command 628), as median, 99th
//    percentile and worst over N of each, written one at a time at random gaps of 3 to 30 ms
//    plus up to one period of the rate (and a random part of a millisecond): a gap begins when
//    the last one arrived, that is at a pass, so without the period's part the writes would
//    fall early in the period and the latencies come out long;
//  - the commands lost when two hardware clients each write N commands into 0x9400 at
//    random gaps of 2 to 12 ms without waiting for -1, as most cockpit software writes.
//
// PATH is the Velmora.exe to measure (a Unix path is taken as Wine's Z: drive), so that another
// build can be measured the same way; it runs in 737 mode with "[Connector] PassesPerSecond"
// set to each rate of LIST (default 0,250,100,50,20; 0 is back to back). The CPU figures and
// the two writers are measured K times (default 3) and given as min / median / max; the
// latencies once, over N commands and N detents (default 1000 each).
//
// Exit code 0 when everything was measured, 1 if not, 2 for bad arguments.
#include "simulator/standin/ipc_link.h"
#include "simulator/standin/sim_clock.h"
#include "wine_test_support.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using winetest::WAIT_MS;
using winetest::waitUntil;

constexpr std::uint32_t COMMAND_OFFSET = 0x9400;
constexpr std::uint32_t STEP_ENCODER_OFFSET = 0x94F8;
constexpr std::int32_t STEP_ENCODER_UP = 628;
constexpr std::uint16_t COMMAND_IDLE = 0xFFFF;
// Command numbers that the 737 mode passes on unchanged: the latency run's and each writer's.
constexpr std::int16_t LATENCY_COMMANDS = 4000;
constexpr std::int16_t WRITER_COMMANDS[2] = {10000, 20000};
// A command or detent that takes longer than this counts as lost.
constexpr std::uint32_t ARRIVAL_LIMIT_MS = 5000;
// After the connect (its first passes write the whole map) and before a measurement.
constexpr std::uint32_t SETTLE_MS = 1000;

struct Options {
    std::string velmora = winetest::velmoraExe();
    std::vector<unsigned> rates = {0, 250, 100, 50, 20};
    unsigned seconds = 5;
    unsigned repeats = 3;
    unsigned commands = 1000;
    unsigned writerCommands = 1000;
};

// ---- figures ------------------------------------------------------------------------------

double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(share * static_cast<double>(values.size()));
    return values[std::min(rank, values.size() - 1)];
}

// "min / median / max" of a figure measured K times.
std::string spread(const std::vector<double>& values, const char* format) {
    if (values.empty()) {
        return "-";
    }
    char text[96];
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char a[24], b[24], c[24];
    std::snprintf(a, sizeof a, format, *low);
    std::snprintf(b, sizeof b, format, percentile(values, 0.5));
    std::snprintf(c, sizeof c, format, *high);
    std::snprintf(text, sizeof text, "%s / %s / %s", a, b, c);
    return text;
}

// ---- the CPU of one phase -------------------------------------------------------------------

struct Cost {
    double fsuipcMsPerSecond = 0;
    double clientMsPerSecond = 0;
    double exchangesPerSecond = 0;
};

// Over `seconds` of whatever runs now: the FSUIPC thread's and the client's CPU (no client: 0)
// and the exchanges FSUIPC answered.
Cost measureCost(const winetest::Sim& sim, DWORD clientProcess, unsigned seconds) {
    const DWORD fsuipcThread = sim::loadCounter(sim.state()->fsuipcThreadId);
    const double fsuipcStart = winetest::threadCpuSeconds(fsuipcThread);
    const double clientStart = clientProcess != 0 ? winetest::processCpuSeconds(clientProcess) : 0;
    const std::uint32_t exchangesStart = sim.exchanges();
    const std::uint64_t start = sim::clockUs();
    Sleep(seconds * 1000); // the measurement window itself
    const std::uint32_t exchangesEnd = sim.exchanges();
    const double fsuipcEnd = winetest::threadCpuSeconds(fsuipcThread);
    const double clientEnd = clientProcess != 0 ? winetest::processCpuSeconds(clientProcess) : 0;
    const double elapsed = static_cast<double>(sim::clockUs() - start) / 1e6;
    return {(fsuipcEnd - fsuipcStart) * 1000 / elapsed, (clientEnd - clientStart) * 1000 / elapsed,
            static_cast<double>(exchangesEnd - exchangesStart) / elapsed};
}

struct Costs {
    std::vector<double> fsuipc, client, exchanges;
};
Costs measureCosts(const winetest::Sim& sim, DWORD clientProcess, const Options& options) {
    Costs costs;
    for (unsigned k = 0; k < options.repeats; ++k) {
        const Cost cost = measureCost(sim, clientProcess, options.seconds);
        costs.fsuipc.push_back(cost.fsuipcMsPerSecond);
        costs.client.push_back(cost.clientMsPerSecond);
        costs.exchanges.push_back(cost.exchangesPerSecond);
    }
    return costs;
}

// ---- hardware --------------------------------------------------------------------------------

// A hardware client of its own: an FSUIPC client whose buffer has a name of its own.
bool openHardware(sim::IpcLink& link, int number) {
    char name[64];
    std::snprintf(name, sizeof name, "VelmoraCostHardware:%lX:%d",
                  static_cast<unsigned long>(GetCurrentProcessId()), number);
    return link.open(name);
}

// Waits a random gap of `lowMs` up to `highMs` (a random part of a millisecond included).
void randomGap(std::mt19937& random, unsigned lowMs, unsigned highMs) {
    std::uniform_int_distribution<unsigned> whole(lowMs, highMs - 1);
    std::uniform_int_distribution<unsigned> part(0, 999);
    Sleep(whole(random));
    const std::uint64_t until = sim::clockUs() + part(random);
    while (sim::clockUs() < until) {
    }
}

// The newest write of the block at `offset` with those first bytes, from write `from` on;
// its time, or 0 when there is none.
std::uint64_t writeServedUs(const sim::SimState& state, std::uint32_t from, std::uint32_t offset,
                            std::uint32_t bytes, std::uint32_t mask) {
    const std::uint32_t count = sim::loadCounter(state.writeCount);
    for (std::uint32_t n = count; n-- > from && count - n <= sim::WRITE_LOG_SIZE;) {
        const sim::SimWrite& w = state.writeLog[n % sim::WRITE_LOG_SIZE];
        if (w.offset == offset && (w.bytes & mask) == bytes) {
            return w.timeUs;
        }
    }
    return 0;
}

// The arrival of `command` among the commands from `from` on; 0 when it has not arrived.
std::uint64_t arrivalUs(const sim::SimState& state, std::uint32_t from, std::int32_t command) {
    const std::uint32_t count = sim::loadCounter(state.commandCount);
    for (std::uint32_t n = from; n < count; ++n) {
        const sim::SimCommand& c = state.commands[n % sim::COMMAND_LOG_SIZE];
        if (c.kind == sim::COMMAND_737_POSTED && c.command == command) {
            return state.commandTimesUs[n % sim::COMMAND_LOG_SIZE];
        }
    }
    return 0;
}

struct Latency {
    std::vector<double> ms;
    unsigned lost = 0;
};

// One command or detent at a time: written, served, arrived; for a command also written back
// with -1 before the next one is written, as a careful panel waits.
Latency measureLatency(winetest::Sim& sim, sim::IpcLink& hardware, const Options& options,
                       unsigned rate, bool detents, std::mt19937& random) {
    const unsigned periodMs = rate != 0 ? (1000 + rate - 1) / rate : 0;
    const sim::SimState& state = *sim.state();
    Latency latency;
    std::uint8_t counter = sim.read<std::uint8_t>(STEP_ENCODER_OFFSET);
    for (unsigned i = 0; i < options.commands; ++i) {
        randomGap(random, 3, 30 + periodMs);
        const std::uint32_t writesBefore = sim::loadCounter(state.writeCount);
        const std::uint32_t commandsBefore = sim::loadCounter(state.commandCount);
        std::int32_t expected;
        std::uint64_t served = 0;
        if (detents) {
            ++counter;
            expected = STEP_ENCODER_UP;
            if (hardware.write(STEP_ENCODER_OFFSET, &counter, 1)) {
                served = writeServedUs(state, writesBefore, STEP_ENCODER_OFFSET, counter, 0xFF);
            }
        } else {
            const auto command = static_cast<std::int16_t>(LATENCY_COMMANDS + i % 1000);
            expected = command;
            if (hardware.write(COMMAND_OFFSET, &command, 2)) {
                served = writeServedUs(state, writesBefore, COMMAND_OFFSET,
                                       static_cast<std::uint16_t>(command), 0xFFFF);
            }
        }
        std::uint64_t arrived = 0;
        waitUntil([&] { return (arrived = arrivalUs(state, commandsBefore, expected)) != 0; },
                  ARRIVAL_LIMIT_MS, 1);
        if (!detents) {
            waitUntil(
                [&] {
                    return writeServedUs(state, writesBefore, COMMAND_OFFSET, COMMAND_IDLE,
                                         0xFFFF) != 0;
                },
                ARRIVAL_LIMIT_MS, 1);
        }
        if (served == 0 || arrived == 0 || arrived < served) {
            ++latency.lost;
            continue;
        }
        latency.ms.push_back(static_cast<double>(arrived - served) / 1000.0);
    }
    return latency;
}

struct Losses {
    unsigned sent = 0;
    unsigned delivered = 0; // distinct commands that reached the aircraft
    unsigned twice = 0;     // commands that reached it more than once
};

// Two hardware clients writing at once, neither waiting for -1.
bool measureTwoWriters(winetest::Sim& sim, const Options& options, unsigned seed, Losses& losses) {
    sim::IpcLink links[2];
    if (!openHardware(links[0], 1) || !openHardware(links[1], 2)) {
        return false;
    }
    if (!sim.clearLogs()) {
        return false;
    }
    std::atomic<unsigned> sent{0};
    auto writer = [&](int w) {
        std::mt19937 random(seed * 2 + static_cast<unsigned>(w));
        for (unsigned i = 0; i < options.writerCommands; ++i) {
            randomGap(random, 2, 12);
            const auto command = static_cast<std::int16_t>(WRITER_COMMANDS[w] + i);
            if (links[w].write(COMMAND_OFFSET, &command, 2)) {
                ++sent;
            }
        }
    };
    std::thread first(writer, 0);
    std::thread second(writer, 1);
    first.join();
    second.join();
    // The last command's way through: 0x9400 back at -1 and nothing more arriving.
    std::uint32_t seen = sim.commandCount();
    std::uint64_t quietSince = sim::clockUs();
    waitUntil(
        [&] {
            const std::uint32_t now = sim.commandCount();
            if (now != seen) {
                seen = now;
                quietSince = sim::clockUs();
            }
            return sim.read<std::uint16_t>(COMMAND_OFFSET) == COMMAND_IDLE &&
                   sim::clockUs() - quietSince > 500000;
        },
        WAIT_MS, 10);
    std::vector<unsigned> times(2 * options.writerCommands, 0);
    for (const sim::SimCommand& c : sim.commands()) {
        for (int w = 0; w < 2; ++w) {
            const std::int32_t index = c.command - WRITER_COMMANDS[w];
            if (c.kind == sim::COMMAND_737_POSTED && index >= 0 &&
                index < static_cast<std::int32_t>(options.writerCommands)) {
                ++times[static_cast<unsigned>(w) * options.writerCommands +
                        static_cast<unsigned>(index)];
            }
        }
    }
    losses = {sent.load(), 0, 0};
    for (const unsigned n : times) {
        losses.delivered += n > 0 ? 1 : 0;
        losses.twice += n > 1 ? 1 : 0;
    }
    return true;
}

// ---- Velmora ---------------------------------------------------------------------------------

// Wine's Z: drive for a Unix path; a Windows path as it is.
std::string windowsPath(std::string path) {
    if (!path.empty() && path[0] == '/') {
        std::replace(path.begin(), path.end(), '/', '\\');
        path = "Z:" + path;
    }
    return path;
}

class Velmora {
  public:
    bool start(const Options& options, unsigned rate) {
        const std::string settings = "[General]\nPlane=737\n[Screen]\nMinimize=0\n[Connector]\n"
                                     "PassesPerSecond=" +
                                     std::to_string(rate) + "\n";
        return folder_.write("Velmora.ini", settings) &&
               process_.start(options.velmora, "", folder_.path());
    }
    DWORD id() const { return process_.id(); }
    // Closed as a user closes it.
    bool close() {
        HWND window = winetest::findWindow(winetest::MAIN_WINDOW_CLASS, nullptr, process_.id());
        if (window != nullptr) {
            PostMessageA(window, WM_CLOSE, 0, 0);
        }
        return process_.wait(WAIT_MS);
    }

  private:
    winetest::TempFolder folder_;
    winetest::ChildProcess process_;
};

// Waits until the client's exchanges flow, then lets it settle.
bool settle(const winetest::Sim& sim) {
    const std::uint32_t before = sim.exchanges();
    if (!waitUntil([&] { return sim.exchanges() > before + 5; }, WAIT_MS)) {
        return false;
    }
    Sleep(SETTLE_MS);
    return true;
}

void printCostLine(const char* who, const Costs& costs) {
    std::printf("%-22s FSUIPC CPU ms/s %s; client CPU ms/s %s; exchanges/s %s\n", who,
                spread(costs.fsuipc, "%.1f").c_str(), spread(costs.client, "%.1f").c_str(),
                spread(costs.exchanges, "%.0f").c_str());
    std::fflush(stdout);
}

void printLatency(const char* what, const Latency& latency) {
    std::printf("    %-9s latency ms: median %.2f, p99 %.2f, worst %.2f (%zu measured, %u lost)\n",
                what, percentile(latency.ms, 0.5), percentile(latency.ms, 0.99),
                latency.ms.empty() ? 0.0 : *std::max_element(latency.ms.begin(), latency.ms.end()),
                latency.ms.size(), latency.lost);
    std::fflush(stdout);
}

// One rate: Velmora's cost, its latencies and the two writers' losses. False when something
// could not be measured.
bool measureRate(winetest::Sim& sim, const Options& options, unsigned rate) {
    Velmora velmora;
    if (!velmora.start(options, rate) || !settle(sim)) {
        std::fprintf(stderr, "cost: Velmora.exe (PassesPerSecond = %u) made no exchanges\n", rate);
        return false;
    }
    const std::string who = "Velmora, " + std::to_string(rate) + "/s";
    printCostLine(who.c_str(), measureCosts(sim, velmora.id(), options));

    sim::IpcLink hardware;
    if (!openHardware(hardware, 0)) {
        std::fprintf(stderr, "cost: the hardware client found no FSUIPC\n");
        return false;
    }
    std::mt19937 random(rate + 1);
    for (const bool detents : {false, true}) {
        if (!sim.clearLogs()) {
            return false;
        }
        printLatency(detents ? "detent" : "command",
                     measureLatency(sim, hardware, options, rate, detents, random));
    }
    std::vector<double> lostShares;
    for (unsigned k = 0; k < options.repeats; ++k) {
        Losses losses;
        if (!measureTwoWriters(sim, options, rate * 100 + k, losses)) {
            std::fprintf(stderr, "cost: the two writers could not write\n");
            return false;
        }
        const unsigned lost = losses.sent - losses.delivered;
        lostShares.push_back(100.0 * lost / losses.sent);
        std::printf("    two writers: %u sent, %u delivered, %u lost (%.1f %%), %u twice\n",
                    losses.sent, losses.delivered, lost, lostShares.back(), losses.twice);
        std::fflush(stdout);
    }
    std::printf("    two writers, lost %%: %s\n", spread(lostShares, "%.1f").c_str());
    if (!velmora.close()) {
        std::fprintf(stderr, "cost: Velmora.exe did not close\n");
        return false;
    }
    return true;
}

int measure(const Options& options) {
    winetest::Sim sim;
    if (!sim.start() || !sim.openAircraft737()) {
        std::fprintf(stderr, "cost: the stand-in did not start\n");
        return 1;
    }
    std::printf("Velmora.exe measured: %s\n", options.velmora.c_str());
    std::printf("figures of %u repeats of %u s: min / median / max\n", options.repeats,
                options.seconds);
    printCostLine("no client", measureCosts(sim, 0, options));
    {
        winetest::ChildProcess bare;
        const unsigned seconds = options.repeats * options.seconds + 60;
        if (!bare.start(winetest::simExe(), "--bare-client " + std::to_string(seconds)) ||
            !settle(sim)) {
            std::fprintf(stderr, "cost: the bare client made no exchanges\n");
            return 1;
        }
        printCostLine("bare client", measureCosts(sim, bare.id(), options));
    }
    for (const unsigned rate : options.rates) {
        if (!measureRate(sim, options, rate)) {
            return 1;
        }
    }
    return 0;
}

bool readNumber(const char* text, unsigned low, unsigned high, unsigned& out) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) {
        return false;
    }
    out = static_cast<unsigned>(value);
    return true;
}

bool readRates(const char* text, std::vector<unsigned>& rates) {
    rates.clear();
    std::string list = text;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        unsigned rate = 0;
        if (!readNumber(list.substr(start, comma - start).c_str(), 0, 1000, rate)) {
            return false;
        }
        rates.push_back(rate);
        start = comma + 1;
    }
    return !rates.empty();
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* name = argv[i];
        const char* value = argv[i + 1];
        bool ok = true;
        if (std::strcmp(name, "--velmora") == 0) {
            options.velmora = windowsPath(value);
        } else if (std::strcmp(name, "--rates") == 0) {
            ok = readRates(value, options.rates);
        } else if (std::strcmp(name, "--seconds") == 0) {
            ok = readNumber(value, 1, 600, options.seconds);
        } else if (std::strcmp(name, "--repeats") == 0) {
            ok = readNumber(value, 1, 100, options.repeats);
        } else if (std::strcmp(name, "--commands") == 0) {
            ok = readNumber(value, 1, 100000, options.commands);
        } else if (std::strcmp(name, "--writer-commands") == 0) {
            ok = readNumber(value, 1, 9999, options.writerCommands);
        } else {
            ok = false;
        }
        if (!ok) {
            return false;
        }
    }
    return argc % 2 == 1;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: velmora_cost.exe [--velmora PATH] [--rates LIST] "
                             "[--seconds S] [--repeats K] [--commands N] [--writer-commands N]\n");
        return 2;
    }
    return measure(options);
}
