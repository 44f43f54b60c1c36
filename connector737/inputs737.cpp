#include "connector737/inputs737.h"

#include "connector737/command737.h"
#include "connector737/connector737.h"
#include "connector737/displays737.h"
#include "connector737/inputs737_tables.h"
#include "connector737/snapshots737.h"

#include <cmath>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

Inputs737State inputs737;

namespace {

using namespace map737;

// ---- where each input offset's value and last-seen value live ----------------------------

// InputLastSeen's entries, in their documented order.
// clang-format off
constexpr std::uint32_t LAST_SEEN_OFFSETS[] = {
    0x94F0, 0x94F1, 0x94F2, 0x94F3, 0x94F4, 0x94F5, 0x94F6, 0x94F7,
    0x94F8, 0x94F9, 0x94FA, 0x94FB,
    0x9470, 0x942E, 0x942F,
    0x9491, 0x9492, 0x9493, 0x9494, 0x9495, 0x9496,
};
// clang-format on
static_assert(std::size(LAST_SEEN_OFFSETS) == INPUTS_LAST_SEEN_737,
              "InputLastSeen has one entry per one-byte input offset but 0x9428");

// The input variable that dispatchCommand737 reads a one-byte input offset (0x9428 aside)
// into. Only ever evaluated at compile time: an offset that is no such input does not
// compile.
consteval const std::int32_t* inputVariable(std::uint32_t offset) {
    if (offset >= 0x94F0 && offset <= 0x94FB) return &command737.inputs94F0[offset - 0x94F0];
    if (offset >= 0x9491 && offset <= 0x9496) return &command737.inputs9491[offset - 0x9491];
    if (offset == 0x9470) return &command737.input9470;
    if (offset == 0x942E) return &command737.input942E;
    if (offset == 0x942F) return &command737.input942F;
    throw "not a one-byte input offset with a 32-bit variable";
}

consteval std::int32_t* lastSeenEntry(std::uint32_t offset) {
    for (std::size_t i = 0; i < std::size(LAST_SEEN_OFFSETS); ++i)
        if (LAST_SEEN_OFFSETS[i] == offset) return &inputs737.lastSeen[i];
    throw "not an offset with an InputLastSeen entry";
}

consteval bool everyEntryHasItsOwnInput() {
    for (std::size_t a = 0; a < std::size(LAST_SEEN_OFFSETS); ++a)
        for (std::size_t b = a + 1; b < std::size(LAST_SEEN_OFFSETS); ++b)
            if (inputVariable(LAST_SEEN_OFFSETS[a]) == inputVariable(LAST_SEEN_OFFSETS[b]))
                return false;
    return true;
}
// With as many entries as 32-bit input variables, this also leaves none without an entry.
static_assert(everyEntryHasItsOwnInput(), "two InputLastSeen entries follow the same input");

// An input's variable and its InputLastSeen entry, settled at compile time: every row below
// names its offset, and a pass only compares two variables.
struct InputSlot {
    const std::int32_t* value;
    std::int32_t* lastSeen;
};

consteval InputSlot inputSlot(std::uint32_t offset) {
    return {inputVariable(offset), lastSeenEntry(offset)};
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

// ---- step encoders ----------------------------------------------------------------------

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

static_assert(std::size(VALUE_ENCODERS) == VALUE_ENCODERS_737);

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

    if (v == DISPLAY_BLANK) {
        if (encoder.blank == BlankRule::Restart) v = hundredths ? d / 100.0 : d * encoder.step;
    } else if (hundredths) {
        // Stepped in whole hundredths, rounded once from the value: added as binary
        // fractions, 0.06 + 0.01 lands just below 0.07, and the errors grow within a hold.
        v = (std::round(v * 100.0) + d) / 100.0;
    } else {
        v += d * encoder.step;
    }
    if (encoder.limited) {
        if (v < encoder.low) v = encoder.low;
        if (v > encoder.high) v = encoder.high;
    }

    state.workingValue = v;
    seen = now;
    // postSdkCommand would send 0.07 as 0.07 * 100 truncated, which is 7 only when the
    // product does not land just below it: hundredths go out already whole. A result of 1
    // or more, or of 0 or less, is truncated as any value.
    const bool inHundredths = hundredths && v > 0.0 && v < 1.0;
    postSdkCommand(encoder.command, inHundredths ? std::round(v * 100.0) : v);
}

void forwardValueEncoders() {
    forRows<0, VALUE_ENCODERS_737>([](auto row) {
        constexpr InputSlot slot = inputSlot(VALUE_ENCODERS[row].offset);
        if (*slot.value != *slot.lastSeen)
            moveValueEncoder(VALUE_ENCODERS[row], inputs737.encoders[row], *slot.value,
                             *slot.lastSeen);
    });
}

// The first pass of a connection: each encoder's counter, whatever it holds, is where the
// hardware stands now. Only their movement means anything; the zeros of a restarted FSUIPC,
// or counters turned while nothing read them, would otherwise come out as bursts of detents
// that nobody made. A value encoder's hold ends too.
void startEncodersFromPresent() {
    forRows<0, std::size(STEP_ENCODERS)>([](auto row) {
        constexpr InputSlot slot = inputSlot(STEP_ENCODERS[row].offset);
        *slot.lastSeen = *slot.value;
    });
    forRows<0, VALUE_ENCODERS_737>([](auto row) {
        constexpr InputSlot slot = inputSlot(VALUE_ENCODERS[row].offset);
        *slot.lastSeen = *slot.value;
        inputs737.encoders[row].holdPasses = 0;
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

// Whether any input differs from its last-seen value: something waits to be posted.
bool anyInputMoved() {
    bool moved = static_cast<std::int16_t>(command737.input9428) != inputs737.lastSeen9428;
    forRows<0, std::size(LAST_SEEN_OFFSETS)>([&](auto row) {
        constexpr InputSlot slot = inputSlot(LAST_SEEN_OFFSETS[row]);
        moved = moved || *slot.value != *slot.lastSeen;
    });
    return moved;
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
    // Done whether or not the step can post: from the next pass on, changes count from here.
    if (inputs737.connection != connector737State.connection) {
        inputs737.connection = connector737State.connection;
        startEncodersFromPresent();
    }

    // Without a way to post, the changes stay pending in the input variables and are
    // handled on the first pass that can post them: one that finds the simulator's window
    // again, looked for only while something waits to be posted.
    SimLink& link = connector737State.simLink;
    if (link.commandMessage == 0) return;
    if (link.simWindow == nullptr && (!anyInputMoved() || !simWindowForSending(link))) return;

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
