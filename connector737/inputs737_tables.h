// The 737 input offsets, one row each: where the byte is read, what kind of input it is, when
// it is handled and what it posts. The command step reads the rows (queueInputReads737), the
// input step turns their changes into commands (forwardInputs737) and the offset reference
// (tools/offsets_reference) prints them, so all three walk the same rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace map737 {

enum class InputKind : std::uint8_t {
    DirectValue,  // a position: every new byte is posted with the row's command
    StepEncoder,  // a detent counter: one command per detent, down or up
    ValueEncoder, // a detent counter that sets the number of a display
};

// A value encoder on a blank display: stay blank, or start again from 0.
enum class BlankRule : std::uint8_t { Stay, Restart };
enum class Special : std::uint8_t {
    None,
    NegatedBase, // the base is negated while the rule's field equals its value
    Hundredths,  // works in hundredths while the rule's field is above its value
};
// A value encoder's special mode and the SDK field (first area) that switches it on.
struct SpecialRule {
    Special kind;
    std::uint32_t field;
    std::int32_t value;
};

struct ValueEncoder {
    std::uint32_t baseDisplay; // the display number the encoder starts from
    double step;               // per detent
    BlankRule blank;
    bool limited;
    double low, high; // inclusive, when limited
    std::int32_t command;
    SpecialRule special;
};

// Row i's byte lands in Inputs737State::values[i] and is compared with lastSeen[i].
struct InputRow {
    std::uint32_t offset;
    // forwardInputs737 handles the rows turn by turn, from turn 1 up, each turn's rows in
    // table order; the value encoders' hold countdown opens their turn.
    std::uint8_t turn;
    InputKind kind;
    std::int32_t command;   // DirectValue: posted with each new byte
    std::int32_t decrement; // StepEncoder: posted once per detent down
    std::int32_t increment; // StepEncoder: posted once per detent up
    ValueEncoder encoder;   // ValueEncoder
};

// The row makers the table is written with.
constexpr InputRow directValue(std::uint32_t offset, std::uint8_t turn, std::int32_t command) {
    return {offset, turn, InputKind::DirectValue, command, 0, 0, {}};
}
constexpr InputRow stepEncoder(std::uint32_t offset, std::uint8_t turn, std::int32_t decrement,
                               std::int32_t increment) {
    return {offset, turn, InputKind::StepEncoder, 0, decrement, increment, {}};
}
constexpr InputRow valueEncoder(std::uint32_t offset, std::uint8_t turn, ValueEncoder encoder) {
    return {offset, turn, InputKind::ValueEncoder, 0, 0, 0, encoder};
}

inline constexpr BlankRule STAY = BlankRule::Stay;
inline constexpr BlankRule RESTART = BlankRule::Restart;
inline constexpr SpecialRule NO_SPECIAL = {Special::None, 0, 0};
constexpr SpecialRule negatedWhile(std::uint32_t field, std::int32_t equals) {
    return {Special::NegatedBase, field, equals};
}
constexpr SpecialRule hundredthsAbove(std::uint32_t field, std::int32_t above) {
    return {Special::Hundredths, field, above};
}

// In the order the reads are queued, which is the order of their records.
// clang-format off
inline constexpr InputRow INPUT_ROWS[] = {
    //          offset  turn  command
    directValue(0x9428, 2,    1267),
    // special: SDK+0x1C0 is the hundreds digit of 0x9436, SDK+0x1F4 precedes the digits of 0x943C
    //           offset  turn  base    step  blank    limited  low    high   command  special
    valueEncoder(0x94F0, 4,   {0x943A, 100, STAY,    true,        0, 42000, 1232,    NO_SPECIAL}),
    valueEncoder(0x94F1, 4,   {0x9434,   1, STAY,    false,       0,     0, 1233,    NO_SPECIAL}),
    valueEncoder(0x94F2, 4,   {0x943E,   1, STAY,    false,       0,     0, 1234,    NO_SPECIAL}),
    valueEncoder(0x94F3, 4,   {0x9436,   1, RESTART, false,       0,     0, 1235,    hundredthsAbove(0x1C0, 9)}),
    valueEncoder(0x94F4, 4,   {0x943C, 100, RESTART, true,    -7900,  6000, 1236,    negatedWhile(0x1F4, 12)}),
    valueEncoder(0x94F5, 4,   {0x9438,   1, RESTART, false,       0,     0, 1237,    NO_SPECIAL}),
    valueEncoder(0x94F6, 4,   {0x9430, 500, RESTART, true,    -1000, 42000, 1238,    NO_SPECIAL}),
    valueEncoder(0x94F7, 4,   {0x9432,  50, RESTART, true,    -1000, 14000, 1239,    NO_SPECIAL}),
    //          offset  turn  decrement  increment
    stepEncoder(0x94F8, 3,     627,       628),
    stepEncoder(0x94F9, 3,     621,       622),
    stepEncoder(0x94FA, 3,     673,       674),
    stepEncoder(0x94FB, 3,     667,       668),
    stepEncoder(0x9470, 5,    1300,      1301),
    stepEncoder(0x9491, 5,     751,       752),
    stepEncoder(0x9492, 5,     753,       754),
    stepEncoder(0x9493, 5,     755,       756),
    stepEncoder(0x9494, 5,     757,       758),
    stepEncoder(0x9495, 5,     759,       760),
    stepEncoder(0x9496, 5,     761,       762),
    //          offset  turn  command
    directValue(0x942E, 1,    1299),
    directValue(0x942F, 1,    1296),
};
// clang-format on

constexpr std::size_t countInputs(InputKind kind) {
    std::size_t count = 0;
    for (const InputRow& row : INPUT_ROWS)
        if (row.kind == kind) ++count;
    return count;
}

// The row of an input offset; std::size(INPUT_ROWS) for an offset that is no input.
constexpr std::size_t inputRow(std::uint32_t offset) {
    for (std::size_t i = 0; i < std::size(INPUT_ROWS); ++i)
        if (INPUT_ROWS[i].offset == offset) return i;
    return std::size(INPUT_ROWS);
}

} // namespace map737

// ---- what the code sizes by the table ---------------------------------------------------

inline constexpr std::size_t INPUTS_737 = std::size(map737::INPUT_ROWS);
inline constexpr std::size_t VALUE_ENCODERS_737 =
    map737::countInputs(map737::InputKind::ValueEncoder);
