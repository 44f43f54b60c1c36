#include "connector737/inputs737.h"

#include "connector737/command737.h"
#include "connector737/connector737.h"
#include "connector737/displays737.h"
#include "connector737/snapshots737.h"

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

Inputs737State inputs737;

namespace {

// ---- where each input offset's value and last-seen value live ----------------------------

// The input variable that dispatchCommand737 read for a one-byte input offset (0x9428
// aside), and its InputLastSeen entry, in the order of the state. Both are settled at
// compile time: every row below names its offset, and a pass only compares two variables.
struct InputSlot {
    const std::int32_t* value;
    std::int32_t* lastSeen;
};

constexpr InputSlot inputSlot(std::uint32_t offset) {
    if (offset >= 0x94F0 && offset <= 0x94FB)
        return {&command737.inputs94F0[offset - 0x94F0], &inputs737.lastSeen[offset - 0x94F0]};
    if (offset >= 0x9491 && offset <= 0x9496)
        return {&command737.inputs9491[offset - 0x9491],
                &inputs737.lastSeen[15 + (offset - 0x9491)]};
    if (offset == 0x9470) return {&command737.input9470, &inputs737.lastSeen[12]};
    if (offset == 0x942E) return {&command737.input942E, &inputs737.lastSeen[13]};
    return {&command737.input942F, &inputs737.lastSeen[14]};
}

// Calls visit(std::integral_constant<std::size_t, I>{}) for I = First .. Last - 1 in order,
// so that each row's slot and constants are compile-time values in its code.
template <std::size_t First, typename Visit, std::size_t... I>
void visitRows(Visit visit, std::index_sequence<I...>) {
    (visit(std::integral_constant<std::size_t, First + I>{}), ...);
}
template <std::size_t First, std::size_t Last, typename Visit> void forRows(Visit visit) {
    visitRows<First>(visit, std::make_index_sequence<Last - First>{});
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
constexpr std::size_t STEP_ENCODERS_BEFORE_VALUES = 4;

// A step encoder that moved: one command per detent, in the direction of the move.
void moveStepEncoder(const StepEncoder& encoder, std::int32_t now, std::int32_t& seen) {
    const double d = wrapDelta(now, seen);
    seen = now;
    // d lies in -127..+128 for counters 0..255, so the count converts exactly.
    const int detents = static_cast<int>(d < 0 ? -d : d);
    const std::int32_t command = d < 0 ? encoder.decrement : encoder.increment;
    for (int i = 0; i < detents; ++i)
        postSdkCommand(command, 0.0);
}

template <std::size_t First, std::size_t Last> void forwardStepEncoders() {
    forRows<First, Last>([](auto row) {
        constexpr InputSlot slot = inputSlot(STEP_ENCODERS[row].offset);
        if (*slot.value != *slot.lastSeen)
            moveStepEncoder(STEP_ENCODERS[row], *slot.value, *slot.lastSeen);
    });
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

// A value encoder that moved: the new value from its base (or the value it posted last,
// while it holds), limited, and posted.
void moveValueEncoder(const ValueEncoder& encoder, EncoderState& state, std::int32_t now,
                      std::int32_t& seen) {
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

void forwardValueEncoders() {
    forRows<0, VALUE_ENCODERS_737>([](auto row) {
        constexpr InputSlot slot = inputSlot(VALUE_ENCODERS[row].offset);
        if (*slot.value != *slot.lastSeen)
            moveValueEncoder(VALUE_ENCODERS[row], inputs737.encoders[row], *slot.value,
                             *slot.lastSeen);
    });
}

void forwardDirectValues() {
    forRows<0, std::size(DIRECT_VALUES)>([](auto row) {
        constexpr InputSlot slot = inputSlot(DIRECT_VALUES[row].offset);
        const std::int32_t now = *slot.value;
        if (now == *slot.lastSeen) return;
        *slot.lastSeen = now;
        postSdkCommand(DIRECT_VALUES[row].command, now);
    });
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

    forwardDirectValues();
    // 0x9428 has a 16-bit variable and a 16-bit last-seen value; both hold 0..255.
    const std::int16_t now9428 = static_cast<std::int16_t>(command737.input9428);
    if (now9428 != inputs737.lastSeen9428) {
        inputs737.lastSeen9428 = now9428;
        postSdkCommand(COMMAND_9428, now9428);
    }

    forwardStepEncoders<0, STEP_ENCODERS_BEFORE_VALUES>();

    for (EncoderState& state : inputs737.encoders) {
        if (state.holdPasses > 0) --state.holdPasses;
    }
    forwardValueEncoders();

    forwardStepEncoders<STEP_ENCODERS_BEFORE_VALUES, std::size(STEP_ENCODERS)>();
}
