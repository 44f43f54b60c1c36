#include "connector737/inputs737.h"

#include "connector737/command737.h"
#include "connector737/connector737.h"
#include "connector737/displays737.h"
#include "connector737/snapshots737.h"

#include <iterator>

Inputs737State inputs737;

namespace {

// ---- where each input offset's value and last-seen value live ----------------------------

// The input variable that dispatchCommand737 read for a one-byte input offset (0x9428 aside).
std::int32_t inputValue(std::uint32_t offset) {
    if (offset >= 0x94F0 && offset <= 0x94FB) return command737.inputs94F0[offset - 0x94F0];
    if (offset >= 0x9491 && offset <= 0x9496) return command737.inputs9491[offset - 0x9491];
    if (offset == 0x9470) return command737.input9470;
    if (offset == 0x942E) return command737.input942E;
    return command737.input942F;
}

// The InputLastSeen entry of an input offset (0x9428 aside), in the order of the state.
std::int32_t& lastSeen(std::uint32_t offset) {
    if (offset >= 0x94F0 && offset <= 0x94FB) return inputs737.lastSeen[offset - 0x94F0];
    if (offset == 0x9470) return inputs737.lastSeen[12];
    if (offset == 0x942E) return inputs737.lastSeen[13];
    if (offset == 0x942F) return inputs737.lastSeen[14];
    return inputs737.lastSeen[15 + (offset - 0x9491)];
}

// ---- direct values ----------------------------------------------------------------------

struct DirectValue {
    std::uint32_t offset;
    std::int32_t command;
};
constexpr DirectValue DIRECT_VALUES[] = {{0x942E, 1299}, {0x942F, 1296}};
constexpr std::int32_t COMMAND_9428 = 1267;

// ---- step encoders ----------------------------------------------------------------------

struct StepEncoder {
    std::uint32_t offset;
    std::int32_t decrement; // posted once per detent down
    std::int32_t increment; // posted once per detent up
};
// clang-format off
constexpr StepEncoder STEP_ENCODERS[] = {
    {0x94F8,  627,  628},
    {0x94F9,  621,  622},
    {0x94FA,  673,  674},
    {0x94FB,  667,  668},
    {0x9470, 1300, 1301},
    {0x9491,  751,  752},
    {0x9492,  753,  754},
    {0x9493,  755,  756},
    {0x9494,  757,  758},
    {0x9495,  759,  760},
    {0x9496,  761,  762},
};
// clang-format on
static_assert(std::size(STEP_ENCODERS) == 11);
// The first rows are handled before the value encoders, the rest after them.
constexpr int STEP_ENCODERS_BEFORE_VALUES = 4;

void forwardStepEncoder(const StepEncoder& encoder) {
    const std::int32_t now = inputValue(encoder.offset);
    std::int32_t& seen = lastSeen(encoder.offset);
    if (now == seen) return;
    const double d = wrapDelta(now, seen);
    seen = now;
    // d lies in -127..+128 for counters 0..255, so the count converts exactly.
    const int detents = static_cast<int>(d < 0 ? -d : d);
    const std::int32_t command = d < 0 ? encoder.decrement : encoder.increment;
    for (int i = 0; i < detents; ++i)
        postSdkCommand(command, 0.0);
}

// ---- value encoders ---------------------------------------------------------------------

enum class BlankRule { Stay, Restart };
enum class Special {
    None,
    NegatedBase, // the base is negated while SDK+0x1F4 = 12
    Hundredths,  // works in hundredths while SDK+0x1C0 > 9
};

struct ValueEncoder {
    std::uint32_t offset;
    std::uint32_t baseDisplay; // the display number the encoder starts from
    double step;               // per detent
    BlankRule blank;
    bool limited;
    double low, high; // inclusive, when limited
    std::int32_t command;
    Special special;
};
// clang-format off
constexpr ValueEncoder VALUE_ENCODERS[] = {
    {0x94F0, 0x943A, 100, BlankRule::Stay,    true,      0, 42000, 1232, Special::None},
    {0x94F1, 0x9434,   1, BlankRule::Stay,    false,     0,     0, 1233, Special::None},
    {0x94F2, 0x943E,   1, BlankRule::Stay,    false,     0,     0, 1234, Special::None},
    {0x94F3, 0x9436,   1, BlankRule::Restart, false,     0,     0, 1235, Special::Hundredths},
    {0x94F4, 0x943C, 100, BlankRule::Restart, true,  -7900,  6000, 1236, Special::NegatedBase},
    {0x94F5, 0x9438,   1, BlankRule::Restart, false,     0,     0, 1237, Special::None},
    {0x94F6, 0x9430, 500, BlankRule::Restart, true,  -1000, 42000, 1238, Special::None},
    {0x94F7, 0x9432,  50, BlankRule::Restart, true,  -1000, 14000, 1239, Special::None},
};
// clang-format on
static_assert(std::size(VALUE_ENCODERS) == VALUE_ENCODERS_737);

constexpr std::uint32_t SDK_NEGATE_FIELD = 0x1F4; // precedes the digits of display 0x943C
constexpr std::int32_t NEGATE_VALUE = 12;
constexpr std::uint32_t SDK_HUNDREDS_FIELD = 0x1C0; // hundreds digit of display 0x9436

void forwardValueEncoder(const ValueEncoder& encoder, EncoderState& state) {
    const std::int32_t now = inputValue(encoder.offset);
    std::int32_t& seen = lastSeen(encoder.offset);
    if (now == seen) return;
    const double d = wrapDelta(now, seen);
    const bool hundredths =
        encoder.special == Special::Hundredths && sdk737Snapshot.s32(SDK_HUNDREDS_FIELD) > 9;

    double v;
    if (state.holdPasses != 0) {
        v = state.workingValue; // already in hundredths where the mode applies
    } else {
        v = DisplayNumbers737[displayIndex737(encoder.baseDisplay)];
        if (encoder.special == Special::NegatedBase &&
            sdk737Snapshot.s32(SDK_NEGATE_FIELD) == NEGATE_VALUE) {
            v = -v;
        }
        if (hundredths) v /= 100.0;
        state.holdPasses = ENCODER_HOLD_PASSES;
    }

    const double change = hundredths ? d / 100.0 : d * encoder.step;
    if (v == DISPLAY_BLANK) {
        if (encoder.blank == BlankRule::Restart) v = change;
    } else {
        v += change;
    }
    if (encoder.limited) {
        if (v < encoder.low) v = encoder.low;
        if (v > encoder.high) v = encoder.high;
    }

    state.workingValue = v;
    seen = now;
    postSdkCommand(encoder.command, v);
}

} // namespace

double wrapDelta(std::int32_t newValue, std::int32_t oldValue) {
    // Wrapping difference: defined for any inputs, exact for counters 0..255.
    double d = static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(newValue) -
                                                             static_cast<std::uint32_t>(oldValue)));
    if (d < 128) d += 256;
    if (d > 128) d -= 256;
    return d;
}

void forwardInputs737() {
    // Without a way to post, the changes stay pending in the input variables and are
    // handled on the first pass that can post them.
    const SimLink& link = connector737State.simLink;
    if (link.simWindow == nullptr || link.commandMessage == 0) return;

    for (const DirectValue& row : DIRECT_VALUES) {
        const std::int32_t now = inputValue(row.offset);
        std::int32_t& seen = lastSeen(row.offset);
        if (now == seen) continue;
        seen = now;
        postSdkCommand(row.command, now);
    }
    // 0x9428 has a 16-bit variable and a 16-bit last-seen value; both hold 0..255.
    const std::int16_t now9428 = static_cast<std::int16_t>(command737.input9428);
    if (now9428 != inputs737.lastSeen9428) {
        inputs737.lastSeen9428 = now9428;
        postSdkCommand(COMMAND_9428, now9428);
    }

    for (int i = 0; i < STEP_ENCODERS_BEFORE_VALUES; ++i)
        forwardStepEncoder(STEP_ENCODERS[i]);

    for (EncoderState& state : inputs737.encoders) {
        if (state.holdPasses > 0) --state.holdPasses;
    }
    for (int i = 0; i < VALUE_ENCODERS_737; ++i) {
        forwardValueEncoder(VALUE_ENCODERS[i], inputs737.encoders[i]);
    }

    for (std::size_t i = STEP_ENCODERS_BEFORE_VALUES; i < std::size(STEP_ENCODERS); ++i) {
        forwardStepEncoder(STEP_ENCODERS[i]);
    }
}
