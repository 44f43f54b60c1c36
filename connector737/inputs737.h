// The 737 encoders and direct-value inputs: turns every change of the input offsets that
// dispatchCommand737 read into iFly SDK commands. Never writes FSUIPC; only posts.
#pragma once

#include <cstdint>

// Passes during which a value encoder goes on from the number it posted last instead of the
// display, which may follow the aircraft's own change only some passes later.
constexpr std::int16_t ENCODER_HOLD_PASSES = 20;
constexpr int VALUE_ENCODERS_737 = 8;
constexpr int INPUTS_LAST_SEEN_737 = 21;

struct EncoderState {
    std::int16_t holdPasses = 0; // passes left during which the encoder continues from workingValue
    double workingValue = 0.0;   // the value the encoder posted last
};

struct Inputs737State {
    // InputLastSeen, in this order: 0x94F0..0x94F7, 0x94F8..0x94FB, 0x9470, 0x942E, 0x942F,
    // 0x9491..0x9496.
    std::int32_t lastSeen[INPUTS_LAST_SEEN_737] = {};
    std::int16_t lastSeen9428 = 0;
    EncoderState encoders[VALUE_ENCODERS_737] = {}; // value encoders 0x94F0..0x94F7
    // The connector's connection (ConnectorState::connection) the step last ran in. On the
    // first pass of each new one, the encoders start from their counters' present bytes.
    std::uint32_t connection = 0;
};
extern Inputs737State inputs737;
inline std::int32_t (&InputLastSeen)[INPUTS_LAST_SEEN_737] = inputs737.lastSeen;

// The shorter signed distance from `oldValue` to `newValue` on a counter of 256 positions,
// -127..+128 (a move of exactly 128 counts as +128). Both values are 0..255.
double wrapDelta(std::int32_t newValue, std::int32_t oldValue);

// Turns the changes of the inputs since the last pass into commands. On the first pass of
// each connection (the program's first included) the encoders only take their counters as
// they are and post nothing: detents turned while the connection was down are dropped. The
// direct values are posted whenever they differ from the value last seen, then too.
void forwardInputs737();
