// The 737 command offset 0x9400 and the reads of the input offsets: the step that makes the
// pass's exchange with FSUIPC, executes the command found at 0x9400 and writes -1 back.
#pragma once

#include "connector/command_offset.h"

#include <cstdint>

// Where the 23 reads of every pass land. Each input receives one byte into its low byte;
// its other bytes are never written, so it holds 0..255.
struct Command737State {
    std::int16_t command = 0;          // the two bytes of 0x9400
    std::uint16_t input9428 = 0;       // direct value, command 1267
    std::int32_t inputs94F0[12] = {};  // 0x94F0..0x94FB, encoders
    std::int32_t input9470 = 0;        // step encoder 1300/1301
    std::int32_t inputs9491[6] = {};   // 0x9491..0x9496, step encoders 751..762
    std::int32_t input942E = 0;        // direct value, command 1299
    std::int32_t input942F = 0;        // direct value, command 1296
    std::int16_t selectorPosition = 1; // the program's own four-position selector, 0..3
};
extern Command737State command737;

constexpr int COMMAND737_READS = 23;

// Queues the 23 reads, makes the pass's exchange, executes the command read from 0x9400
// and, for every command 0..32767, writes COMMAND_IDLE back in a second exchange.
void dispatchCommand737();

// Posts one iFly SDK command to the simulator's window, when the connector has both the
// window and the message number; a post that finds the window gone goes once more to the
// window found in its place (post737Command). A value strictly between 0 and 1 is sent in
// hundredths; the value is truncated toward zero (NaN and out-of-range values send
// INT32_MIN).
void postSdkCommand(std::int32_t command, double value);
