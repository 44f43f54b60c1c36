// connector737: the worker thread of the 737 mode. It connects to FSUIPC and the two iFly
// 737NG areas, runs passes back to back while everything is good, and reconnects every
// five seconds while anything is missing, reporting each outcome to the main window.
#pragma once

#include "connector/connector_loop.h"
#include "platform/os.h"

#include <cstdint>

// The main window, which receives the connector's status messages. Set by start-up before
// the thread starts.
void setReportWindow737(os::Window window);
// The cap on passes a second (0: back to back). Set by start-up before the thread starts.
void setPassesPerSecond737(std::uint32_t passesPerSecond);

// Thread entry: runs the connection loop until the exit-time clean-up stops it; returns 0.
// The argument (the connector object) is ignored.
std::uint32_t connector737Main(void* object);

// Exit-time clean-up, on the thread that ends the program: stops the loop, waits a bounded
// time for it to leave, and only then releases the connection.
void exitCleanup737();

// The 737 connector's mode (areas, snapshots, pass steps); its state is in state737.h.
extern const ConnectorMode connector737Mode;
// The steps of a 737 pass, in their fixed order, closing exchange not included.
void passSteps737();

// Every program-wide variable of the 737 mode back to its value at program start: the
// connector's state, the snapshots and the state of each step. For the tests, the
// benchmarks and the fuzz target, which run many processes one after the other in one;
// handles are forgotten, not released (the fake OS is reset beside it).
void resetConnector737();
