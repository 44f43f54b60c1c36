// The 747 command offset 0x9400: the step that makes the pass's exchange with FSUIPC,
// sends the command found there to the aircraft and writes -1 back.
#pragma once

#include "connector/command_offset.h"

#include <cstdint>

struct Command747State {
    // The two bytes of 0x9400; 0 at program start, kept across reconnections.
    std::int16_t command = 0;
    CommandWriteBack writeBack;
};

// Queues the read of 0x9400 and makes the pass's exchange (which also carries the
// indicator writes). A failed exchange sets the connector's status to STATUS_FSUIPC_NOT_OK.
// Any command 0..32767 is sent with values 0 and 0 and COMMAND_IDLE is written back in a
// second exchange, whose failure does not end the connection (command_offset.h: a command
// found there by the write-back runs on the next pass; the same press is not run twice).
void dispatchCommand747();

// Sends the command held in command747 to the aircraft as WM_COPYDATA, when the connector
// has both the simulator's window and the message number. A value strictly between 0 and 1
// is sent in thousandths; each is truncated toward zero (NaN and out-of-range values send
// INT32_MIN). Synchronous: returns when the simulator has handled it.
void sendGauCommand(double value1, double value2);
