#include "connector737/displays737.h"

#include "connector737/snapshots737.h"

#include <cstddef>
#include <cstdint>
#include <utility>

Displays737State displays737;

namespace {

// Digit order of a display's fields: the usual displays hold their highest digit in the
// first field; a few hold the units first and the highest digit last.
enum class DigitOrder : std::uint8_t { HighestFirst, UnitsFirst };

constexpr std::uint16_t NO_SIGN = 0; // no sign field (SDK+0x000 is never one)

struct DisplayRow {
    std::uint32_t offset;
    std::uint16_t firstField; // the first of `digits` consecutive S32 fields, 4 bytes apart
    std::uint8_t digits;
    DigitOrder order;
    bool eightsRule;         // 88888 reads as DISPLAY_ALL_EIGHTS
    std::uint16_t signField; // DIGIT_MINUS here negates the number; NO_SIGN for none
};

constexpr DigitOrder HIGHEST_FIRST = DigitOrder::HighestFirst;
constexpr DigitOrder UNITS_FIRST = DigitOrder::UnitsFirst;
constexpr bool EIGHTS_RULE = true;
constexpr bool NO_RULE = false;

// In offset order, which is also the order in which the numbers are offered.
// clang-format off
constexpr DisplayRow DISPLAY_ROWS[] = {
    {0x9430, 0x08C, 5, HIGHEST_FIRST, EIGHTS_RULE, 0x08C},
    {0x9432, 0x0A4, 5, HIGHEST_FIRST, EIGHTS_RULE, 0x0A4},
    {0x9434, 0x1A8, 3, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x9436, 0x1C0, 3, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x9438, 0x1D0, 3, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x943A, 0x1E0, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
    {0x943C, 0x1F8, 4, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x943E, 0x210, 3, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x9440, 0x29C, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
    {0x9442, 0x2B8, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
    {0x9444, 0x2DC, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
    {0x9446, 0x2F8, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
    {0x9448, 0x4DC, 2, HIGHEST_FIRST, NO_RULE,     0x4D8},
    {0x944A, 0x4E4, 3, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x944C, 0x4F0, 2, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x944E, 0x4F8, 3, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x9450, 0x504, 3, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x9452, 0x898, 4, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x9454, 0x8AC, 4, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x9456, 0x8D4, 4, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x9458, 0x8E8, 4, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x945A, 0x9A0, 5, UNITS_FIRST,   EIGHTS_RULE, NO_SIGN},
    {0x945C, 0x9BC, 5, UNITS_FIRST,   EIGHTS_RULE, NO_SIGN},
    {0x945E, 0x9DC, 5, UNITS_FIRST,   EIGHTS_RULE, NO_SIGN},
    {0x9460, 0x9F8, 5, UNITS_FIRST,   EIGHTS_RULE, NO_SIGN},
    {0x9462, 0xA18, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
    {0x9464, 0xA30, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
    {0x9466, 0xA4C, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
    {0x9468, 0xA64, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
    {0x946A, 0xA80, 4, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x946C, 0xB70, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
    {0x946E, 0xB84, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
};
// clang-format on

constexpr std::size_t ROW_COUNT = sizeof DISPLAY_ROWS / sizeof DISPLAY_ROWS[0];
static_assert(ROW_COUNT == DISPLAYS_737);

constexpr bool rowsInOffsetOrder() {
    for (std::size_t i = 0; i < ROW_COUNT; ++i)
        if (DISPLAY_ROWS[i].offset != 0x9430 + 2 * i ||
            displayIndex737(DISPLAY_ROWS[i].offset) != static_cast<int>(i))
            return false;
    return true;
}
static_assert(rowsInOffsetOrder());

constexpr int countRows(bool (*test)(const DisplayRow&)) {
    int count = 0;
    for (const DisplayRow& row : DISPLAY_ROWS)
        if (test(row)) ++count;
    return count;
}
static_assert(countRows([](const DisplayRow& r) { return r.eightsRule; }) == 17);
static_assert(countRows([](const DisplayRow& r) { return r.eightsRule && r.digits == 5; }) == 17);
static_assert(countRows([](const DisplayRow& r) { return r.order == UNITS_FIRST; }) == 4);
static_assert(countRows([](const DisplayRow& r) { return r.signField != NO_SIGN; }) == 3);

constexpr bool fieldsInside() {
    for (const DisplayRow& row : DISPLAY_ROWS)
        if (row.digits < 1 || row.digits > 5 ||
            row.firstField + 4u * row.digits > Sdk737Snapshot::size)
            return false;
    return true;
}
static_assert(fieldsInside());

constexpr std::uint32_t POWERS_OF_TEN[] = {1, 10, 100, 1000, 10000};

constexpr bool isBlank(std::int32_t digit) {
    return digit >= 10;
}

// digit * weight, formed in 32-bit integer arithmetic with a defined wrap.
constexpr std::int32_t digitValue(std::int32_t digit, std::uint32_t weight) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(digit) * weight);
}

// The running sum after one field that is not the last: a blank drops this position and
// those already summed. Digits are the usual case, and are laid out as the straight path.
constexpr std::int64_t addDigit(std::int64_t sum, std::int32_t digit, std::uint32_t weight) {
    if (isBlank(digit)) [[unlikely]]
        return 0;
    return sum + digitValue(digit, weight);
}

// The weight of the field processed as the Digit-th of its row.
template <std::size_t Row, std::size_t Digit> constexpr std::uint32_t weight() {
    constexpr const DisplayRow& row = DISPLAY_ROWS[Row];
    return POWERS_OF_TEN[row.order == UNITS_FIRST ? Digit : row.digits - 1 - Digit];
}

// The Digit-th field of a row in processing order.
template <std::size_t Row, std::size_t Digit> std::int32_t digitField() {
    return sdk737Snapshot.s32(DISPLAY_ROWS[Row].firstField + 4 * Digit);
}

// One display, its fields in processing order. A blank last field makes the number
// DISPLAY_BLANK whatever the other fields hold, so it is looked at first. The running sum
// is kept as an integer: it adds at most five S32 products, so a 64-bit sum is exact, and
// so is every partial sum of the same products added as doubles; the number is the same.
template <std::size_t Row, std::size_t... Digit> double decode(std::index_sequence<Digit...>) {
    constexpr std::size_t last = DISPLAY_ROWS[Row].digits - 1;
    const std::int32_t lastDigit = digitField<Row, last>();
    if (isBlank(lastDigit)) return DISPLAY_BLANK;
    std::int64_t sum = 0;
    ((sum = addDigit(sum, digitField<Row, Digit>(), weight<Row, Digit>())), ...);
    return static_cast<double>(sum + digitValue(lastDigit, weight<Row, last>()));
}

template <std::size_t... Row> void decodeRows(std::index_sequence<Row...>) {
    ((displays737.numbers[Row] =
          decode<Row>(std::make_index_sequence<DISPLAY_ROWS[Row].digits - 1>{})),
     ...);
}

// Each rule touches only its own display, so the 88888 rule, then the minus rule, then the
// offer can run display by display; rows without a rule carry no code for it.
template <std::size_t Row> void publishRow() {
    constexpr const DisplayRow& row = DISPLAY_ROWS[Row];
    double& number = displays737.numbers[Row];
    if constexpr (row.eightsRule) {
        if (number == 88888.0) number = DISPLAY_ALL_EIGHTS;
    }
    if constexpr (row.signField != NO_SIGN) {
        if (sdk737Snapshot.s32(row.signField) == DIGIT_MINUS) number = -number;
    }
    publishIfChanged(row.offset, 2, number, displays737.shadows[Row]);
}

template <std::size_t... Row> void publishRows(std::index_sequence<Row...>) {
    (publishRow<Row>(), ...);
}

} // namespace

void decodeDisplays737() {
    decodeRows(std::make_index_sequence<ROW_COUNT>{});
}

void publishDisplays737() {
    publishRows(std::make_index_sequence<ROW_COUNT>{});
}

void invalidateDisplayShadows737() {
    invalidateShadows(displays737.shadows, DISPLAYS_737);
}
