#include "connector737/displays737.h"

#include "connector737/displays737_tables.h"
#include "connector737/state737.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

namespace {

using namespace map737;

constexpr std::size_t ROW_COUNT = std::size(DISPLAY_ROWS);

// The rows are the documented displays, one each, in offset order.
constexpr bool rowsAreTheDisplays() {
    if (ROW_COUNT != DISPLAYS_737) return false;
    for (std::size_t i = 0; i < ROW_COUNT; ++i)
        if (DISPLAY_ROWS[i].offset != FIRST_DISPLAY_OFFSET_737 + 2 * i ||
            displayIndex737(DISPLAY_ROWS[i].offset) != static_cast<int>(i))
            return false;
    return true;
}
static_assert(rowsAreTheDisplays(), "the rows are not the displays FIRST_DISPLAY_OFFSET_737.."
                                    "LAST_DISPLAY_OFFSET_737, one per word and in order");

constexpr int countRows(bool (*test)(const DisplayRow&)) {
    int count = 0;
    for (const DisplayRow& row : DISPLAY_ROWS)
        if (test(row)) ++count;
    return count;
}
// The documented counts of the rules, each written once.
constexpr int EIGHTS_RULE_DISPLAYS = 17;
constexpr int UNITS_FIRST_DISPLAYS = 4;
constexpr int SIGNED_DISPLAYS = 3;
static_assert(countRows([](const DisplayRow& r) { return r.eightsRule; }) == EIGHTS_RULE_DISPLAYS,
              "not EIGHTS_RULE_DISPLAYS displays follow the 88888 rule");
static_assert(countRows([](const DisplayRow& r) { return r.eightsRule && r.digits != 5; }) == 0,
              "a display that follows the 88888 rule has not five digits");
static_assert(countRows([](const DisplayRow& r) { return r.order == UNITS_FIRST; }) ==
                  UNITS_FIRST_DISPLAYS,
              "not UNITS_FIRST_DISPLAYS displays hold their units first");
static_assert(countRows([](const DisplayRow& r) { return r.signField != NO_SIGN; }) ==
                  SIGNED_DISPLAYS,
              "not SIGNED_DISPLAYS displays have a sign field");

constexpr bool fieldsInside() {
    for (const DisplayRow& row : DISPLAY_ROWS)
        if (row.digits < 1 || row.digits > 5 ||
            row.firstField + 4u * row.digits > Sdk737Snapshot::size)
            return false;
    return true;
}
static_assert(fieldsInside(),
              "a display has not 1 to 5 digits, or its digit fields lie beyond the snapshot");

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
