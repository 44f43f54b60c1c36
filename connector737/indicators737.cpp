/*
 * Checks the 737 indicator rows at compile time, then packs, publishes and invalidates through
 * shared templates that meet in indicators737: publishing reads only the packed values, so packing
 * must run first.
 */
#include "connector737/indicators737.h"

#include "connector/indicator_table.h"
#include "connector737/state737.h"

namespace {

using namespace map737;

static_assert(countCells(INDICATOR_ROWS, [](CellKind k) { return k != CellKind::None; }) ==
                  INDICATOR_FIELDS_737,
              "the rows do not place INDICATOR_FIELDS_737 fields: a cell is missing or extra");
// A cell given the wrong area still leaves the total above at 274, but turns this count of 8 into
// 7 or 9.
static_assert(countCells(INDICATOR_ROWS, [](CellKind k) { return k == CellKind::Sdk2; }) ==
                  INDICATOR_SDK2_FIELDS_737,
              "the rows do not place INDICATOR_SDK2_FIELDS_737 fields of the second area");
static_assert(cellsInside(INDICATOR_ROWS, Sdk737Snapshot::size, Sdk737Snapshot2::size),
              "a cell's field lies beyond the end of its snapshot");
static_assert(cellsDistinct(INDICATOR_ROWS), "a field feeds two cells");
static_assert(offsetsAscend(INDICATOR_ROWS),
              "the rows are not in offset order, or two rows publish the same offset");

} // namespace

void packIndicators737() {
    packIndicatorRows<INDICATOR_ROWS>(sdk737Snapshot, sdk737Snapshot2, indicators737.values);
}

void publishIndicators737() {
    publishIndicatorRows<INDICATOR_ROWS>(indicators737.values, indicators737.shadows);
}

// Touches the shadows alone: the packed values stay as the last packing left them.
void invalidateIndicatorShadows737() {
    invalidateShadows(indicators737.shadows, INDICATOR_OFFSETS_737);
}
