// The 737 indicator bytes: INDICATOR_FIELDS_737 SDK fields packed, eight to a byte, into
// one-byte offsets (0x9402..0x9427, 0x9429, 0x942A, 0x947D..0x947F, 0x948E, 0x948F, 0x94BE),
// one row of map737::INDICATOR_ROWS each.
#pragma once

#include "connector/publication.h"
#include "connector737/indicators737_tables.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

constexpr std::size_t INDICATOR_OFFSETS_737 = std::size(map737::INDICATOR_ROWS);
// The fields that the rows place, as documented: all of them, and those of the second area.
constexpr int INDICATOR_FIELDS_737 = 274;
constexpr int INDICATOR_SDK2_FIELDS_737 = 8;

struct Indicators737State {
    std::int32_t values[INDICATOR_OFFSETS_737] = {}; // IndicatorValues737, in table order
    ShadowS32 shadows[INDICATOR_OFFSETS_737] = {};
};

// Computes IndicatorValues737 from sdk737Snapshot and sdk737Snapshot2.
void packIndicators737();
// Offers the low byte of each value under publishIfChanged, in table order.
void publishIndicators737();
// Marks every indicator shadow unknown (resync after a connect).
void invalidateIndicatorShadows737();
