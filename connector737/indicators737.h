// The 737 indicator bytes: 274 SDK fields packed, eight to a byte, into 46 one-byte
// offsets (0x9402..0x9427, 0x9429, 0x942A, 0x947D..0x947F, 0x948E, 0x948F, 0x94BE).
#pragma once

#include "connector/publication.h"

#include <cstdint>

constexpr int INDICATOR_OFFSETS_737 = 46;

struct Indicators737State {
    std::int32_t values[INDICATOR_OFFSETS_737] = {}; // IndicatorValues737, in table order
    ShadowS32 shadows[INDICATOR_OFFSETS_737] = {};
};
extern Indicators737State indicators737;
inline std::int32_t (&IndicatorValues737)[INDICATOR_OFFSETS_737] = indicators737.values;

// Computes IndicatorValues737 from sdk737Snapshot and sdk737Snapshot2.
void packIndicators737();
// Offers the low byte of each value under publishIfChanged, in table order.
void publishIndicators737();
// Marks every indicator shadow unknown (resync after a connect).
void invalidateIndicatorShadows737();
