// The stand-in's demo (`VelmoraBench.exe --play 737|747`): an aircraft whose lights, display
// digits and switches change every second, and a hardware client that writes a command into
// 0x9400 every few seconds. The bench (bench_mode.h) loads the plane's areas and prints the
// offset block and the commands as they change.
#pragma once

#include "simulator/offset_map/expected_map.h"

namespace sim {

void startDemo(offsetmap::Plane plane);
// Every DEMO_TICK_MS, from the main thread's timer, once the plane's areas are open.
void demoTick();

inline constexpr unsigned DEMO_TICK_MS = 100;

} // namespace sim
