// The 737 command offset 0x9400 and the reads of the input offsets: the step that makes the
// pass's exchange with FSUIPC, executes the command found at 0x9400 and writes -1 back.
#pragma once

#include <cstdint>

struct Command737State {
    std::int16_t command = 0;         // the two bytes of 0x9400
    std::uint16_t input9428 = 0;      // direct value, command 1267
    std::int32_t inputs94F0[12] = {}; // 0x94F0..0x94FB, encoders
    std::int32_t input9470 = 0;       // step encoder 1300/1301
    std::int32_t inputs9491[6] = {};  // 0x9491..0x9496, step encoders 751..762
    std::int32_t input942E = 0;       // direct value, command 1299
    std::int32_t input942F = 0;       // direct value, command 1296
    std::int16_t selectorPosition = 1; // the program's own four-position selector, 0..3
};
extern Command737State command737;

void dispatchCommand737();

// Posts one iFly SDK command; a value strictly between 0 and 1 is sent in hundredths.
void postSdkCommand(std::int32_t command, double value);
