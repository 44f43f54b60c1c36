// Bench mode of VelmoraBench.exe: the engine of bench_runner.h on the stand-in's FSUIPC and
// aircraft, driven by the interactive console (standard input, one command a line), by a
// scenario file, or by the demo, and printing to standard output what it does and sees.
//
// Everything here runs on the stand-in's main thread, but for the console's reader thread,
// which hands each line to the main thread through the control window (BENCH_LINE_MESSAGE).
#pragma once

#include "simulator/bench/bench_script.h"
#include "simulator/standin/sim_protocol.h"

#include <windows.h>

#include <optional>
#include <vector>

namespace sim {

struct BenchSetup {
    std::optional<offsetmap::Plane> plane; // loaded at the start
    bool console = false;                  // read commands from standard input
    bool demo = false;                     // the demo plays the loaded plane
    bool scenario = false;                 // `steps` are a scenario's: the end ends the bench
    std::vector<bench::Step> steps;
};

// Private messages of the control window: a console line (second parameter: the text), and
// the end of standard input.
inline constexpr UINT BENCH_LINE_MESSAGE = WM_APP + 1;
inline constexpr UINT BENCH_INPUT_ENDED_MESSAGE = WM_APP + 2;
inline constexpr unsigned BENCH_TICK_MS = 20;

// Reads a scenario file into `steps`; false (the reasons printed) when it cannot be read or a
// line is not a command.
bool readScenario(const char* path, std::vector<bench::Step>& steps);

// Starts the engine on the stand-in's FSUIPC and aircraft, and runs what is due at once (the
// aircraft of `setup.plane` loaded), before the control window tells clients it is ready.
void prepareBench(SimState* state, const BenchSetup& setup);
// Then the timers on the control window, the demo and the console, whose lines `control`
// receives.
void startBench(HWND control);
// From the control window: the bench's timers and messages. True when it was one of them.
bool benchMessage(UINT message, WPARAM first, LPARAM second);
// The exit code of a bench that ended: 0, or 1 when a scenario's expectation or step failed.
int benchExitCode();

} // namespace sim
