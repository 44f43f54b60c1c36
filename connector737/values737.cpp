/*
 * Takes chosen fields of the 737 snapshot and offers each to its own offset, as the rows of a
 * constant table say. The table is checked while compiling, so a malformed or repeated row stops
 * the build. publishValues737 expands it into one publishIfChanged call per row, each with that
 * row's shadow; invalidateValueShadows737 marks those shadows unknown.
 */
#include "connector737/values737.h"

#include "connector737/state737.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

using namespace map737;

constexpr std::size_t ROW_COUNT = VALUE_ROWS_737;

constexpr bool rowsWellFormed() {
    for (const ValueRow& row : VALUE_ROWS) {
        const std::uint32_t width = row.type == F64 ? 8 : 4;
        if (row.size != 1 && row.size != 2) return false;
        // The furthest field now, the S32 at 0xFAC, ends at 4012 + 4 = 4016, within the 4272
        // bytes.
        if (row.source + width > Sdk737Snapshot::size) return false;
        // publishRow passes no factor for an S32, so any other number here would be silently
        // ignored.
        if (row.type == S32 && row.factor != 1) return false;
        if ((row.size == 2) != (row.type == F64)) return false; // S16 numbers, U8 fields
    }
    return true;
}
static_assert(rowsWellFormed(), "a row is not an S32 field in one byte or an F64 field in two, "
                                "has a factor on an S32, or lies beyond the snapshot");

// No two rows share an offset or a source.
constexpr bool rowsDistinct() {
    for (std::size_t a = 0; a < ROW_COUNT; ++a)
        for (std::size_t b = a + 1; b < ROW_COUNT; ++b)
            if (VALUE_ROWS[a].offset == VALUE_ROWS[b].offset ||
                VALUE_ROWS[a].source == VALUE_ROWS[b].source)
                return false;
    return true;
}
static_assert(rowsDistinct(), "two rows publish the same offset or read the same field");

constexpr int countRows(bool (*test)(const ValueRow&)) {
    int count = 0;
    for (const ValueRow& row : VALUE_ROWS)
        if (test(row)) ++count;
    return count;
}
// The documented counts of the conversions, each written once.
constexpr int F64_VALUES = 14;
// Rows 6 and 7: a field of 0.5 goes out as 500.
constexpr int THOUSANDFOLD_VALUES = 2;
// Rows 17 and 46: 12.34 becomes 123.4 and goes out as 123.
constexpr int TENFOLD_VALUES = 2;
static_assert(countRows([](const ValueRow& r) { return r.type == F64; }) == F64_VALUES,
              "not F64_VALUES rows read an F64 field");
static_assert(countRows([](const ValueRow& r) { return r.size == 2; }) == F64_VALUES,
              "not F64_VALUES rows write two bytes");
static_assert(countRows([](const ValueRow& r) { return r.factor == 1000; }) == THOUSANDFOLD_VALUES,
              "not THOUSANDFOLD_VALUES rows multiply by 1000");
static_assert(countRows([](const ValueRow& r) { return r.factor == 10; }) == TENFOLD_VALUES,
              "not TENFOLD_VALUES rows multiply by 10");

// One row, its type, offset, size and factor settled at compile time.
template <std::size_t Row> void publishRow() {
    constexpr const ValueRow& row = VALUE_ROWS[Row];
    if constexpr (row.type == S32) {
        publishIfChanged(row.offset, row.size, sdk737Snapshot.s32(row.source),
                         values737.s32Shadows[Row]);
    } else {
        publishIfChanged(row.offset, row.size, sdk737Snapshot.f64(row.source),
                         values737.f64Shadows[Row], static_cast<double>(row.factor));
    }
}

// Every row in table order, expanded from the table into straight-line code.
template <std::size_t... Row> void publishRows(std::index_sequence<Row...>) {
    (publishRow<Row>(), ...);
}

} // namespace

// The comma fold runs left to right, so row 1 (0x9472) is offered first and row 67 (0x942B) last.
void publishValues737() {
    publishRows(std::make_index_sequence<ROW_COUNT>{});
}

// Both arrays are marked whole; the entries of the other type are never read by publishRow.
void invalidateValueShadows737() {
    invalidateShadows(values737.s32Shadows, VALUE_ROWS_737);
    invalidateShadows(values737.f64Shadows, VALUE_ROWS_737);
}
