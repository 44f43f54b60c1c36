// The 737 encoders and direct-value inputs: the reads of their offsets, which the command
// step queues, and the step that turns every change of them into iFly SDK commands. Never
// writes FSUIPC; only posts.
#pragma once

#include "connector737/inputs737_tables.h"

#include <cstdint>

// Passes during which a value encoder goes on from the number it posted last instead of the
// display, which may follow the aircraft's own change only some passes later.
constexpr std::int16_t ENCODER_HOLD_PASSES = 20;

struct EncoderState {
    std::int16_t holdPasses = 0; // passes left during which the encoder continues from workingValue
    double workingValue = 0.0;   // the value the encoder posted last
};

struct Inputs737State {
    // One entry per row of map737::INPUT_ROWS. A read fills the low byte of its value and
    // never the others, so every value holds 0..255.
    std::int32_t values[INPUTS_737] = {};
    std::int32_t lastSeen[INPUTS_737] = {};
    // The value encoders' states, in table order.
    EncoderState encoders[VALUE_ENCODERS_737] = {};
    // The connector's connection (ConnectorState::connection) the step last ran in. On the
    // first pass of each new one, the encoders start from their counters' present bytes.
    std::uint32_t connection = 0;
    // False once a run of the step found no simulator's window; one found again after that
    // ends the value encoders' holds. (At start no hold runs, so true loses nothing.)
    bool windowKept = true;
};

// Queues the read of every input offset's byte, in table order, with `result` as the
// client's result code. A read that is refused leaves its value as it was.
void queueInputReads737(std::uint32_t& result);

// The shorter signed distance from `oldValue` to `newValue` on a counter of 256 positions,
// -127..+128 (a move of exactly 128 counts as +128). Both values are 0..255.
double wrapDelta(std::int32_t newValue, std::int32_t oldValue);

// Turns the changes of the inputs since the last pass into commands. On the first pass of
// each connection (the program's first included) the encoders only take their counters as
// they are and post nothing: detents turned while the connection was down are dropped. The
// direct values are posted whenever they differ from the value last seen, then too.
void forwardInputs737();
