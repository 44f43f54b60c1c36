// The 737 command offset 0x9400: the step that queues the reads of the command and input
// offsets, makes the pass's exchange with FSUIPC, executes the command found at 0x9400 and
// writes -1 back.
#pragma once

#include "connector/command_offset.h"

#include <cstdint>

struct Command737State {
    std::int16_t command = 0;          // the two bytes of 0x9400, read on every pass
    std::int16_t selectorPosition = 1; // the program's own four-position selector, 0..3
    CommandWriteBack writeBack;
};

// Queues the read of 0x9400 and of every input offset, makes the pass's exchange, executes
// the command read from 0x9400 and, for every command 0..32767, writes COMMAND_IDLE back in a
// second exchange (command_offset.h: a command found there by the write-back runs on the
// next pass; the same press is not run twice). Commands go out through postSdkCommand
// (sdk_command737.h). False when the pass's exchange failed: nothing was read, nothing run,
// and the input step has nothing to do either.
bool dispatchCommand737();
