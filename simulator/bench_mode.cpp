#include "simulator/bench_mode.h"

#include "simulator/aircraft.h"
#include "simulator/bench_runner.h"
#include "simulator/demo.h"
#include "simulator/fsuipc_peer.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace sim {

namespace {

// Both timers live on the control window next to main.cpp's TIMER_END, which is 2, so the ids must
// stay distinct.
constexpr UINT_PTR TIMER_BENCH = 11;
constexpr UINT_PTR TIMER_DEMO = 12;
constexpr const char* PROMPT = "bench> ";

// The engine's view of the stand-in.
class StandInHost : public bench::Host {
  public:
    explicit StandInHost(SimState* state) : state_(state) {}

    // The sim:: prefix is needed: a bare openArea would find this member and call itself without
    // end.
    bool openArea(std::uint32_t area) override { return sim::openArea(area); }
    bool closeArea(std::uint32_t area) override { return sim::closeArea(area); }
    const std::uint8_t* areaBytes(std::uint32_t area) override { return sim::areaBytes(area); }
    std::uint32_t areaSize(std::uint32_t area) override { return areaInfo(area).size; }
    bool setField(std::uint32_t area, std::uint32_t offset, const std::uint8_t* bytes,
                  std::uint32_t size) override {
        return sim::setField(area, offset, bytes, size);
    }
    bool setSimWindow(bool present) override { return sim::setSimWindow(present); }
    void setFsuipcMode(FsuipcMode mode) override { sim::setFsuipcMode(mode); }
    bool writeOffsets(std::uint32_t offset, const std::uint8_t* bytes,
                      std::uint32_t size) override {
        return sim::writeOffsets(offset, bytes, size);
    }
    bool readOffsets(std::uint32_t offset, std::uint8_t* bytes, std::uint32_t size) override {
        return sim::readOffsets(offset, bytes, size);
    }
    const SimState& state() override { return *state_; }
    void print(const std::string& line) override {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

  private:
    // Not owned: run() in main.cpp maps it, and unmaps it only after benchExitCode.
    SimState* state_;
};

struct Bench {
    std::unique_ptr<StandInHost> host;
    // Built on *host, so it is declared after it and thus destroyed before it.
    std::unique_ptr<bench::Runner> runner;
    HWND control = nullptr;
    BenchSetup setup;
    bool ended = false;
    bool inputEnded = false; // the console's: it ends once the steps it gave are done
    std::optional<bench::Runner::Ending> ending; // said already
};
Bench bench;

// Standard input, a line at a time, handed to the main thread. ReadFile rather than the C
// library: a thread blocked inside fgets holds the stream's lock, which the exit would wait
// for; a thread blocked in ReadFile simply ends with the process.
DWORD WINAPI consoleReader(void*) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::string pending;
    char buffer[512];
    DWORD read = 0;
    while (input != nullptr && input != INVALID_HANDLE_VALUE &&
           ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        pending.append(buffer, read);
        // A read may hold several lines or part of one: "help", a line feed and "qu" send help and
        // keep qu for the next read.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            // SendMessage returns only after the main thread has handled the line, so the pointer
            // to this local stays valid and lines keep their order.
            SendMessageA(bench.control, BENCH_LINE_MESSAGE, 0, reinterpret_cast<LPARAM>(&line));
        }
    }
    if (!pending.empty()) {
        SendMessageA(bench.control, BENCH_LINE_MESSAGE, 0, reinterpret_cast<LPARAM>(&pending));
    }
    // The lines were sent synchronously, so this arrives after they have been handled.
    PostMessageA(bench.control, BENCH_INPUT_ENDED_MESSAGE, 0, 0);
    return 0;
}

void prompt() {
    std::fputs(PROMPT, stdout);
    std::fflush(stdout);
}

void consoleLine(std::string line) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    bench::Step step;
    std::string error;
    if (!bench::parseLine(line, false, step, error)) {
        bench.host->print("error: " + error);
    } else if (step.command.verb != bench::Verb::None) {
        bench.runner->add(step);
        // Ticked here as well as on the timer, so a typed command need not wait for the next
        // BENCH_TICK_MS.
        bench.runner->tick(GetTickCount64());
    }
    if (!bench.runner->quitRequested()) {
        prompt();
    }
}

// Says how the bench ends (once) and ends the message loop.
void end(bench::Runner::Ending how) {
    // The first ending wins: a later call neither prints nor replaces it. The demo prints none.
    if (!bench.ending && !bench.setup.demo) {
        for (const std::string& line : bench.runner->ending(how)) {
            bench.host->print(line);
        }
    }
    if (!bench.ending) {
        bench.ending = how;
    }
    if (!bench.ended) {
        bench.ended = true;
        PostQuitMessage(0);
    }
}

void tick() {
    using Ending = bench::Runner::Ending;
    bench::Runner& runner = *bench.runner;
    runner.tick(GetTickCount64());
    // A quit is checked first, so it ends the run without asking whether the runner is idle; in a
    // scenario it counts as done.
    if (runner.quitRequested()) {
        end(bench.setup.scenario ? Ending::ScenarioDone : Ending::Quit);
    } else if (bench.setup.scenario && runner.idle()) {
        end(Ending::ScenarioDone);
    } else if (bench.inputEnded && runner.idle()) {
        end(Ending::InputEnded);
    }
}

} // namespace

bool readScenario(const char* path, std::vector<bench::Step>& steps) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "VelmoraBench: cannot read the scenario %s\n", path);
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::vector<std::string> errors;
    if (!bench::parseScenario(text.str(), steps, errors)) {
        for (const std::string& error : errors) {
            std::fprintf(stderr, "%s: %s\n", path, error.c_str());
        }
        return false;
    }
    return true;
}

void prepareBench(SimState* state, const BenchSetup& setup) {
    bench.host = std::make_unique<StandInHost>(state);
    bench.runner = std::make_unique<bench::Runner>(*bench.host);
    bench.setup = setup;
    bench.runner->start(GetTickCount64());
    // Queued ahead of setup.steps, so the plane's load comes before them.
    if (setup.plane) {
        bench::Step load;
        load.command.verb = bench::Verb::Aircraft;
        load.command.plane = *setup.plane;
        bench.runner->add(load);
    }
    bench.runner->add(setup.steps);
    // Runs before the control window exists, so what is due now is started before a client can
    // find that window.
    bench.runner->tick(GetTickCount64());
}

void startBench(HWND control) {
    // Stored before the reader thread starts, since that thread sends to it.
    bench.control = control;
    const BenchSetup& setup = bench.setup;
    if (setup.demo && setup.plane) {
        startDemo(*setup.plane);
        SetTimer(control, TIMER_DEMO, DEMO_TICK_MS, nullptr);
    }
    SetTimer(control, TIMER_BENCH, BENCH_TICK_MS, nullptr);
    if (setup.console) {
        bench.host->print("VelmoraBench: FSUIPC and the aircraft are up; \"help\" lists the "
                          "commands, \"quit\" ends.");
        prompt();
        HANDLE reader = CreateThread(nullptr, 0, consoleReader, nullptr, 0, nullptr);
        if (reader != nullptr) {
            CloseHandle(reader);
        }
    }
}

bool benchMessage(UINT message, WPARAM first, LPARAM second) {
    if (!bench.runner) {
        return false;
    }
    if (message == WM_TIMER && first == TIMER_BENCH) {
        tick();
    } else if (message == WM_TIMER && first == TIMER_DEMO) {
        demoTick();
    } else if (message == BENCH_LINE_MESSAGE) {
        consoleLine(*reinterpret_cast<const std::string*>(second));
    } else if (message == BENCH_INPUT_ENDED_MESSAGE) {
        bench.inputEnded = true;
        tick();
    } else {
        return false;
    }
    return true;
}

int benchExitCode() {
    using Ending = bench::Runner::Ending;
    if (!bench.runner) {
        return 0;
    }
    bench::Runner& runner = *bench.runner;
    runner.finish(GetTickCount64());
    if (!bench.ending) {
        // Ended from outside (Ctrl-C, --seconds): the message loop is over already.
        bench.ended = true;
        // With ended already set, end() posts no further quit. If --seconds 5 runs out, a scenario
        // still busy gives ScenarioCut, an idle one ScenarioDone, and the console or demo Stopped.
        end(!bench.setup.scenario ? Ending::Stopped
            : runner.idle()       ? Ending::ScenarioDone
                                  : Ending::ScenarioCut);
    }
    return bench.setup.demo ? 0 : bench::Runner::exitCode(*bench.ending, runner.failures());
}

} // namespace sim
