// How the 737 connector posts a command to the aircraft: the one way, used by the command
// step and by the input step alike.
#pragma once

#include <cstdint>

// Posts one iFly SDK command to the simulator's window, when the connector has both the
// window and the message number; a post that finds the window gone goes once more to the
// window found in its place (post737Command). A value strictly between 0 and 1 is sent in
// hundredths; the value is truncated toward zero (NaN and out-of-range values send
// INT32_MIN).
void postSdkCommand(std::int32_t command, double value);
