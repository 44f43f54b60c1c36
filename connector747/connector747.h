// connector747: the worker thread of the 747 (alpha) mode. It runs the same connection loop
// as connector737 with its own areas ("iFly744_SDK_FileMappingObject",
// "iFly744_SDK2_FileMappingObject"), a smaller offset map (32 indicator bytes and the
// command offset) and commands sent to the aircraft as WM_COPYDATA. Its pass has no
// exchange of its own: the last one is the command step's.
#pragma once

#include "connector/connector_loop.h"
#include "platform/os.h"

#include <cstdint>

// The main window, which receives the connector's status messages. Set by start-up before
// the thread starts.
void setReportWindow747(os::Window window);
// The cap on passes a second (0: back to back). Set by start-up before the thread starts.
void setPassesPerSecond747(std::uint32_t passesPerSecond);

// Thread entry: runs the connection loop until the exit-time clean-up stops it; returns 0.
// The argument (the connector object) is ignored.
std::uint32_t connector747Main(void* object);

// Exit-time clean-up, on the thread that ends the program; runs before exitCleanup737().
// Stops the loop, waits a bounded time for it to leave, and only then releases the
// connection. When the 747 connector never ran it releases nothing, so the FSUIPC client
// that a running 737 connector uses stays open.
void exitCleanup747();

// The connect step and the release, on the 747 areas.
std::int32_t connect747();
void disconnect747();

// The 747 connector's mode (areas, snapshots, pass steps); its state is in state747.h.
extern const ConnectorMode connector747Mode;

// The steps of a 747 pass, in their fixed order.
void passSteps747();

// Every program-wide variable of the 747 mode back to its value at program start: the
// connector's state, the snapshots and the state of each step. For the tests, the
// benchmarks and the fuzz target, which run many processes one after the other in one;
// handles are forgotten, not released (the fake OS is reset beside it).
void resetConnector747();
