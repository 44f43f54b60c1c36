#include "connector747/indicators747.h"

#include "connector/indicator_table.h"
#include "connector747/indicators747_tables.h"
#include "connector747/snapshots747.h"

#include <cstddef>
#include <iterator>

Indicators747State indicators747;

namespace {

using namespace map747;

static_assert(std::size(INDICATOR_ROWS) == INDICATOR_OFFSETS_747);
// 173 fields of the first area (the halved ones among them) and 3 of the second.
static_assert(countCells(INDICATOR_ROWS, [](CellKind k) {
                  return k == CellKind::Sdk || k == CellKind::HalfQuotient;
              }) == 173);
static_assert(countCells(INDICATOR_ROWS, [](CellKind k) { return k == CellKind::Sdk2; }) == 3);
static_assert(countCells(INDICATOR_ROWS, [](CellKind k) { return k == CellKind::HalfQuotient; }) ==
              11);
// Nothing but plain and halved cells in this map.
static_assert(countCells(INDICATOR_ROWS, [](CellKind k) {
                  return k == CellKind::Tristate || k == CellKind::HalfShift ||
                         k == CellKind::NotTen;
              }) == 0);
static_assert(cellsInside(INDICATOR_ROWS, Sdk747Snapshot::size, Sdk747Snapshot2::size));
static_assert(cellsDistinct(INDICATOR_ROWS));

constexpr bool offsetsConsecutive() {
    for (std::size_t i = 0; i < std::size(INDICATOR_ROWS); ++i)
        if (INDICATOR_ROWS[i].offset != FIRST_INDICATOR_OFFSET_747 + i) return false;
    return true;
}
static_assert(offsetsConsecutive());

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
