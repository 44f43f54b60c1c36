// The stand-in's demo (`VelmoraSim.exe --play 737|747`): an aircraft whose lights, display
// digits and switches change every second, a hardware client that writes a command into
// 0x9400 every few seconds, and a printout of the offset block 0x9400..0x94FF as it
// changes (one line per changed offset, with the time) and of every command received.
#pragma once

#include "simulator/sim_protocol.h"

namespace sim {

enum class DemoPlane { B737, B747 };

// Opens the plane's two areas with the ready flag set; false when that failed.
bool startDemo(SimState* state, DemoPlane plane);
// Every DEMO_TICK_MS, from the main thread's timer.
void demoTick();

inline constexpr unsigned DEMO_TICK_MS = 100;

} // namespace sim
