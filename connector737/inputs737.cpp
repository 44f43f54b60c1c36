#include "connector737/inputs737.h"

#include "connector/monitor_feed.h"
#include "connector737/connector737.h"
#include "connector737/displays737.h"
#include "connector737/displays737_tables.h"
#include "connector737/sdk_command737.h"
#include "connector737/state737.h"
#include "links/bytes.h"
#include "links/fsuipc_client.h"

#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace {

using namespace map737;

// ---- checks of the table ----------------------------------------------------------------

constexpr bool offsetsDistinct() {
    for (std::size_t a = 0; a < INPUTS_737; ++a)
        for (std::size_t b = a + 1; b < INPUTS_737; ++b)
            if (INPUT_ROWS[a].offset == INPUT_ROWS[b].offset) return false;
    return true;
}
static_assert(offsetsDistinct(), "two input rows read the same offset");

constexpr bool insideTheBlock() {
    for (const InputRow& row : INPUT_ROWS)
        if (row.offset < 0x9401 || row.offset > 0x94FF) return false;
    return true;
}
static_assert(insideTheBlock(), "an input row reads outside the block 0x9401..0x94FF");

// The hold countdown runs once per pass, before the value encoders: they share one turn.
constexpr std::uint8_t VALUE_ENCODERS_TURN = [] {
    for (const InputRow& row : INPUT_ROWS)
        if (row.kind == InputKind::ValueEncoder) return row.turn;
    return std::uint8_t{0};
}();
constexpr bool valueEncodersShareATurn() {
    for (const InputRow& row : INPUT_ROWS)
        if (row.kind == InputKind::ValueEncoder && row.turn != VALUE_ENCODERS_TURN) return false;
    return true;
}
static_assert(valueEncodersShareATurn(), "the value encoders are not all in one turn");

// A special mode reads a field of its encoder's own display: the hundredths mode its hundreds
// digit, above 9 (blank), and the negated base the field just before its digits.
constexpr bool specialFieldsOfTheirDisplays() {
    for (const InputRow& row : INPUT_ROWS) {
        if (row.kind != InputKind::ValueEncoder) continue;
        const SpecialRule& special = row.encoder.special;
        const DisplayRow& display = DISPLAY_ROWS[displayIndex737(row.encoder.baseDisplay)];
        if (special.kind == Special::NegatedBase && special.field + 4u != display.firstField)
            return false;
        if (special.kind == Special::Hundredths) {
            if (display.digits < 3 || special.value != 9) return false;
            const std::uint32_t hundreds =
                display.order == HIGHEST_FIRST ? display.digits - 3u : 2u;
            if (special.field != display.firstField + 4u * hundreds) return false;
        }
    }
    return true;
}
static_assert(specialFieldsOfTheirDisplays(),
              "a value encoder's special mode reads a field that is not its display's");

constexpr std::uint8_t LAST_TURN = [] {
    std::uint8_t last = 0;
    for (const InputRow& row : INPUT_ROWS)
        if (row.turn > last) last = row.turn;
    return last;
}();
constexpr bool turnsFromOneUp() {
    for (std::uint8_t turn = 1; turn <= LAST_TURN; ++turn) {
        bool used = false;
        for (const InputRow& row : INPUT_ROWS)
            used = used || row.turn == turn;
        if (!used) return false;
    }
    return true;
}
static_assert(turnsFromOneUp(), "the turns do not run 1, 2, 3 ... without a gap");

// The entry of Inputs737State::encoders that a value encoder's row uses.
constexpr std::size_t encoderOf(std::size_t row) {
    std::size_t encoder = 0;
    for (std::size_t i = 0; i < row; ++i)
        if (INPUT_ROWS[i].kind == InputKind::ValueEncoder) ++encoder;
    return encoder;
}

// Calls visit(std::integral_constant<std::size_t, I>{}) for every row I in table order, so
// that each row's constants are compile-time values in its code.
template <typename Visit, std::size_t... I> void visitRows(Visit visit, std::index_sequence<I...>) {
    (visit(std::integral_constant<std::size_t, I>{}), ...);
}
template <typename Visit> void forRows(Visit visit) {
    visitRows(visit, std::make_index_sequence<INPUTS_737>{});
}

// ---- step encoders ----------------------------------------------------------------------

// A step encoder that moved: one command per detent, in the direction of the move.
void moveStepEncoder(const InputRow& encoder, std::int32_t now, std::int32_t& seen) {
    const double d = wrapDelta(now, seen);
    seen = now;
    // d lies in -127..+128 for counters 0..255, so the count converts exactly.
    const int detents = static_cast<int>(d < 0 ? -d : d);
    const std::int32_t command = d < 0 ? encoder.decrement : encoder.increment;
    for (int i = 0; i < detents; ++i)
        postSdkCommand(command, 0.0);
}

// ---- value encoders ---------------------------------------------------------------------

// A value encoder that moved: the new value from its base (or the value it posted last,
// while it holds), limited, and posted.
void moveValueEncoder(const ValueEncoder& encoder, EncoderState& state, std::int32_t now,
                      std::int32_t& seen) {
    const double d = wrapDelta(now, seen);
    const bool hundredths = encoder.special.kind == Special::Hundredths &&
                            sdk737Snapshot.s32(encoder.special.field) > encoder.special.value;

    double v;
    if (state.holdPasses != 0) {
        v = state.workingValue; // already in hundredths where the mode applies
    } else {
        v = DisplayNumbers737[displayIndex737(encoder.baseDisplay)];
        if (encoder.special.kind == Special::NegatedBase &&
            sdk737Snapshot.s32(encoder.special.field) == encoder.special.value) {
            v = -v;
        }
        // A wholly blank display blanks its hundreds field too, which reads as the
        // hundredths mode: a blank base stays blank in either mode, so that it restarts.
        if (hundredths && v != DISPLAY_BLANK) v /= 100.0;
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

// ---- the rows ---------------------------------------------------------------------------

template <std::size_t Row> void forwardRow() {
    constexpr const InputRow& row = INPUT_ROWS[Row];
    const std::int32_t now = inputs737.values[Row];
    std::int32_t& seen = inputs737.lastSeen[Row];
    if (now == seen) return;
    if (monitorOpen()) monitorInput(row.offset, seen, now);
    if constexpr (row.kind == InputKind::DirectValue) {
        seen = now;
        postSdkCommand(row.command, now);
    } else if constexpr (row.kind == InputKind::StepEncoder) {
        moveStepEncoder(row, now, seen);
    } else {
        constexpr std::size_t encoder = encoderOf(Row);
        moveValueEncoder(row.encoder, inputs737.encoders[encoder], now, seen);
    }
}

template <std::uint8_t Turn> void forwardTurn() {
    if constexpr (Turn == VALUE_ENCODERS_TURN) {
        for (EncoderState& state : inputs737.encoders) {
            if (state.holdPasses > 0) --state.holdPasses;
        }
    }
    forRows([](auto index) {
        constexpr std::size_t row = decltype(index)::value;
        if constexpr (INPUT_ROWS[row].turn == Turn) forwardRow<row>();
    });
}

template <std::uint8_t... Turn> void forwardTurns(std::integer_sequence<std::uint8_t, Turn...>) {
    (forwardTurn<Turn + 1>(), ...);
}

void endHolds() {
    for (EncoderState& state : inputs737.encoders)
        state.holdPasses = 0;
}

// The first pass of a connection: each encoder's counter, whatever it holds, is where the
// hardware stands now. Only their movement means anything; the zeros of a restarted FSUIPC,
// or counters turned while nothing read them, would otherwise come out as bursts of detents
// that nobody made. A value encoder's hold ends too.
void startEncodersFromPresent() {
    forRows([](auto index) {
        constexpr std::size_t row = decltype(index)::value;
        if constexpr (INPUT_ROWS[row].kind != InputKind::DirectValue)
            inputs737.lastSeen[row] = inputs737.values[row];
    });
    endHolds();
}

// Whether any input differs from its last-seen value: something waits to be posted.
bool anyInputMoved() {
    for (std::size_t i = 0; i < INPUTS_737; ++i)
        if (inputs737.values[i] != inputs737.lastSeen[i]) return true;
    return false;
}

} // namespace

void queueInputReads737(std::uint32_t& result) {
    // One byte each, into the low byte of its value (links/bytes.h: this machine is
    // little-endian, as FSUIPC's records are).
    for (std::size_t i = 0; i < INPUTS_737; ++i)
        fsuipcClient.read(INPUT_ROWS[i].offset, 1, &inputs737.values[i], result);
}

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

    // Without a way to post, the changes stay pending in the input values and are handled
    // on the first pass that can post them: one that finds the simulator's window again,
    // looked for only while something waits to be posted.
    SimLink& link = connector737State.simLink;
    if (link.simWindow == nullptr &&
        (link.commandMessage == 0 || !anyInputMoved() || !simWindowForSending(link))) {
        inputs737.windowKept = false;
        return;
    }
    if (link.commandMessage == 0) return;
    // Found again after none was kept: the passes without a window counted no hold down, and
    // what the encoders posted last may never have reached the aircraft. They start from
    // its displays again, as on a new connection.
    if (!inputs737.windowKept) endHolds();

    forwardTurns(std::make_integer_sequence<std::uint8_t, LAST_TURN>{});
    inputs737.windowKept = link.simWindow != nullptr;
}
