/*
 * Packs fields of the two 747 snapshots into 32 indicator bytes and offers them for writing.
 * Compile-time checks hold the row table to its documented counts, cell kinds and offsets, so an
 * edit that breaks one stops the build. In a pass, packIndicators747 fills the shared values and
 * publishIndicators747 then offers them against their shadows, so packing has to come first.
 */
#include "connector747/indicators747.h"

#include "connector/indicator_table.h"
#include "connector747/indicators747_tables.h"
#include "connector747/state747.h"

#include <cstddef>
#include <iterator>

namespace {

using namespace map747;

// Halved fields count here too: 173 is 162 plain ones and 11 halved. Adding a field means raising
// the constant as well.
static_assert(countCells(INDICATOR_ROWS,
                         [](CellKind k) {
                             return k == CellKind::Sdk || k == CellKind::HalfQuotient;
                         }) == INDICATOR_SDK_FIELDS_747,
              "the rows do not place INDICATOR_SDK_FIELDS_747 fields of the first area");
static_assert(countCells(INDICATOR_ROWS, [](CellKind k) { return k == CellKind::HalfQuotient; }) ==
                  HALVED_FIELDS_747,
              "the rows do not halve HALVED_FIELDS_747 fields");
static_assert(countCells(INDICATOR_ROWS, [](CellKind k) { return k == CellKind::Sdk2; }) ==
                  INDICATOR_SDK2_FIELDS_747,
              "the rows do not place INDICATOR_SDK2_FIELDS_747 fields of the second area");
static_assert(countCells(INDICATOR_ROWS,
                         [](CellKind k) {
                             return k == CellKind::Tristate || k == CellKind::HalfShift ||
                                    k == CellKind::NotTen;
                         }) == 0,
              "a 747 cell is of a kind that only the 737 map has (T, H or N)");
static_assert(cellsInside(INDICATOR_ROWS, Sdk747Snapshot::size, Sdk747Snapshot2::size),
              "a cell's field lies beyond the end of its snapshot");
static_assert(cellsDistinct(INDICATOR_ROWS), "a field feeds two cells");

// The rows are the documented offsets, one each, in order.
constexpr bool rowsAreTheOffsets() {
    // Without this test a table missing its last rows would still pass the loop.
    if (std::size(INDICATOR_ROWS) != INDICATOR_OFFSETS_747) return false;
    // Entry i of the values stands for the first offset plus i, so the last, 31, must be 0x9402 +
    // 31 = 0x9421.
    for (std::size_t i = 0; i < std::size(INDICATOR_ROWS); ++i)
        if (INDICATOR_ROWS[i].offset != FIRST_INDICATOR_OFFSET_747 + i) return false;
    return true;
}
static_assert(rowsAreTheOffsets(),
              "the rows are not the offsets FIRST_INDICATOR_OFFSET_747..LAST_INDICATOR_OFFSET_747, "
              "each once and in order");

} // namespace

void packIndicators747() {
    packIndicatorRows<INDICATOR_ROWS>(sdk747Snapshot, sdk747Snapshot2, indicators747.values);
}

void publishIndicators747() {
    publishIndicatorRows<INDICATOR_ROWS>(indicators747.values, indicators747.shadows);
}

void invalidateIndicatorShadows747() {
    invalidateShadows(indicators747.shadows, INDICATOR_OFFSETS_747);
}
