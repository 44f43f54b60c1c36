#include "connector737/indicators737.h"

#include "connector/indicator_table.h"
#include "connector737/indicators737_tables.h"
#include "connector737/snapshots737.h"

#include <cstddef>
#include <iterator>

Indicators737State indicators737;

namespace {

using namespace map737;

static_assert(std::size(INDICATOR_ROWS) == INDICATOR_OFFSETS_737);
static_assert(countCells(INDICATOR_ROWS, [](CellKind k) { return k != CellKind::None; }) == 274);
static_assert(countCells(INDICATOR_ROWS, [](CellKind k) { return k == CellKind::Sdk2; }) == 8);
static_assert(cellsInside(INDICATOR_ROWS, Sdk737Snapshot::size, Sdk737Snapshot2::size));
static_assert(cellsDistinct(INDICATOR_ROWS));

} // namespace

void packIndicators737() {
    packIndicatorRows<INDICATOR_ROWS>(sdk737Snapshot, sdk737Snapshot2, indicators737.values);
}

void publishIndicators737() {
    publishIndicatorRows<INDICATOR_ROWS>(indicators737.values, indicators737.shadows);
}

void invalidateIndicatorShadows737() {
    invalidateShadows(indicators737.shadows, INDICATOR_OFFSETS_737);
}
