#include "simulator/bench/bench_mode.h"

#include "simulator/bench/bench_runner.h"
#include "simulator/bench/demo.h"
#include "simulator/bench/line_editor.h"
#include "simulator/standin/aircraft.h"
#include "simulator/standin/fsuipc_peer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace sim {

namespace {

// Both timers arrive as WM_TIMER; benchMessage tells them apart by these ids.
constexpr UINT_PTR TIMER_BENCH = 11;
constexpr UINT_PTR TIMER_DEMO = 12;
constexpr const char* PROMPT = "bench> ";

// The engine's view of the stand-in.
class StandInHost : public bench::Host {
  public:
    explicit StandInHost(SimState* state) : state_(state) {}

    // The sim:: prefix is needed in these forwarders: inside the class the plain name finds the
    // member itself, and the call would recurse without end.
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
    void print(const std::string& line) override;

  private:
    SimState* state_;
};

// The runner keeps a reference to the host, so the host is declared first: members are destroyed
// in reverse order, and the runner goes before what it refers to.
struct Bench {
    std::unique_ptr<StandInHost> host;
    std::unique_ptr<bench::Runner> runner;
    HWND control = nullptr;
    BenchSetup setup;
    bool ended = false;
    bool inputEnded = false; // the console's: it ends once the steps it gave are done
    std::optional<bench::Runner::Ending> ending; // said already
};
// The variable shares its name with the namespace. Before :: the compiler looks only for
// namespaces, types and templates, so bench::Runner still finds the namespace.
Bench bench;

// The interactive console: standard input and output are both a console. The bench then
// reads keys and edits the line itself (the console's line input and echo off), so that what
// it prints while a line is typed goes above that line (line_editor.h).
struct Console {
    bool interactive = false;
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    DWORD savedMode = 0;
    SRWLOCK lock = SRWLOCK_INIT; // the editor and the writes
    bench::LineEditor editor{PROMPT};
};
Console console;

// Holds the lock for one scope. An SRW lock is not recursive, so code inside such a scope prints
// with writeConsole; StandInHost::print would take the lock again and hang.
class ConsoleLock {
  public:
    ConsoleLock() { AcquireSRWLockExclusive(&console.lock); }
    ~ConsoleLock() { ReleaseSRWLockExclusive(&console.lock); }
    ConsoleLock(const ConsoleLock&) = delete;
    ConsoleLock& operator=(const ConsoleLock&) = delete;
};

// Caller holds the lock.
void writeConsole(const std::string& text) {
    DWORD written = 0;
    if (!text.empty()) {
        WriteConsoleA(console.output, text.data(), static_cast<DWORD>(text.size()), &written,
                      nullptr);
    }
}

void openConsole() {
    console.input = GetStdHandle(STD_INPUT_HANDLE);
    console.output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD outputMode = 0;
    // The tests run from left to right, so the input mode is changed only when both ends are
    // consoles, and savedMode then holds the mode to restore. With either end redirected,
    // interactive stays false and input is read as plain lines.
    console.interactive = GetConsoleMode(console.input, &console.savedMode) &&
                          GetConsoleMode(console.output, &outputMode) &&
                          // Ctrl-C stays a signal; the bench echoes and edits itself.
                          SetConsoleMode(console.input, ENABLE_PROCESSED_INPUT);
}

void closeConsole() {
    if (console.interactive) {
        SetConsoleMode(console.input, console.savedMode);
    }
}

void StandInHost::print(const std::string& line) {
    if (console.interactive) {
        ConsoleLock lock;
        writeConsole(console.editor.printAbove(line));
        return;
    }
    // Flushed after each line, so that a program reading redirected output gets it at once rather
    // than when the buffer fills.
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void sendLine(std::string& line) {
    // SendMessageA returns only after the main thread has handled the line, so a pointer to the
    // caller's string is enough, and the next line is not sent before this one was taken.
    SendMessageA(bench.control, BENCH_LINE_MESSAGE, 0, reinterpret_cast<LPARAM>(&line));
}

// Keys, one at a time, edited into lines.
void readKeys() {
    INPUT_RECORD record;
    DWORD read = 0;
    while (ReadConsoleInputA(console.input, &record, 1, &read)) {
        if (read != 1 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) {
            continue;
        }
        const char c = record.Event.KeyEvent.uChar.AsciiChar;
        // A held key can arrive as one record with a repeat count: a count of 3 feeds the same
        // character three times. A count of 0 is treated as 1.
        for (WORD n = 0; n < std::max<WORD>(record.Event.KeyEvent.wRepeatCount, 1); ++n) {
            bench::LineEditor::Typed typed;
            {
                // The lock ends before sendLine: the main thread takes it to print the answer
                // while this thread waits inside SendMessageA, so holding it longer would block
                // both.
                ConsoleLock lock;
                typed = console.editor.key(c);
                writeConsole(typed.echo);
            }
            if (typed.inputEnded) {
                return;
            }
            if (typed.lineDone) {
                sendLine(typed.line);
            }
        }
    }
}

// Standard input, a line at a time, handed to the main thread. ReadFile rather than the C
// library: a thread blocked inside fgets holds the stream's lock, which the exit would wait
// for; a thread blocked in ReadFile simply ends with the process.
DWORD WINAPI consoleReader(void*) {
    if (console.interactive) {
        readKeys();
        PostMessageA(bench.control, BENCH_INPUT_ENDED_MESSAGE, 0, 0);
        return 0;
    }
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::string pending;
    char buffer[512];
    DWORD read = 0;
    while (input != nullptr && input != INVALID_HANDLE_VALUE &&
           ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        pending.append(buffer, read);
        // One read can end in mid-line or bring several lines. From "wait 1", a newline and "qu",
        // the loop sends "wait 1" and leaves "qu" for the next read to complete.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            sendLine(line);
        }
    }
    // The last line may lack its newline; it is still a command.
    if (!pending.empty()) {
        sendLine(pending);
    }
    PostMessageA(bench.control, BENCH_INPUT_ENDED_MESSAGE, 0, 0);
    return 0;
}

void prompt() {
    if (console.interactive) {
        ConsoleLock lock;
        writeConsole(console.editor.prompt());
        return;
    }
    std::fputs(PROMPT, stdout);
    std::fflush(stdout);
}

void consoleLine(std::string line) {
    // ReadFile keeps the carriage return of a CR LF line end, so it is taken off before parsing.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    bench::Step step;
    std::string error;
    if (!bench::parseLine(line, false, step, error)) {
        bench.host->print("error: " + error);
    } else if (step.command.verb != bench::Verb::None) {
        bench.runner->add(step);
        // Ticks now instead of waiting for the timer, so that a command which can run at once
        // prints its result before the new prompt.
        bench.runner->tick(GetTickCount64());
    }
    if (!bench.runner->quitRequested()) {
        prompt();
    }
}

// Says how the bench ends (once) and ends the message loop.
void end(bench::Runner::Ending how) {
    if (!bench.ending && !bench.setup.demo) {
        for (const std::string& line : bench.runner->ending(how)) {
            bench.host->print(line);
        }
    }
    if (!bench.ending) {
        // The first ending stands: a later call changes neither the text nor the exit code.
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
    // Tested before idleness, because a quit leaves later steps in the queue and the runner might
    // not become idle.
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
    if (setup.plane) {
        // Queued ahead of the setup's own steps, so that they find the aircraft loaded.
        bench::Step load;
        load.command.verb = bench::Verb::Aircraft;
        load.command.plane = *setup.plane;
        bench.runner->add(load);
    }
    bench.runner->add(setup.steps);
    bench.runner->tick(GetTickCount64());
}

void startBench(HWND control) {
    // Set before the reader thread starts, since that thread sends its lines to this window.
    bench.control = control;
    const BenchSetup& setup = bench.setup;
    if (setup.demo && setup.plane) {
        startDemo(*setup.plane);
        SetTimer(control, TIMER_DEMO, DEMO_TICK_MS, nullptr);
    }
    SetTimer(control, TIMER_BENCH, BENCH_TICK_MS, nullptr);
    if (setup.console) {
        openConsole();
        bench.host->print("VelmoraBench: FSUIPC and the aircraft are up; \"help\" lists the "
                          "commands, \"quit\" ends.");
        prompt();
        HANDLE reader = CreateThread(nullptr, 0, consoleReader, nullptr, 0, nullptr);
        if (reader != nullptr) {
            // Gives up only the handle; the thread runs on.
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
        // Ends the bench here when nothing is left to do; otherwise a later timer tick does it.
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
    closeConsole();
    if (!bench.ending) {
        // Ended from outside (Ctrl-C, --seconds): the message loop is over already.
        bench.ended = true;
        // With ended already set, end posts no further quit message. A scenario stopped after its
        // last step still counts as done.
        end(!bench.setup.scenario ? Ending::Stopped
            : runner.idle()       ? Ending::ScenarioDone
                                  : Ending::ScenarioCut);
    }
    return bench.setup.demo ? 0 : bench::Runner::exitCode(*bench.ending, runner.failures());
}

} // namespace sim
