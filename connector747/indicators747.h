// The 747 indicator bytes: 176 SDK fields packed into the 32 one-byte offsets
// 0x9402..0x9421. Most fields are one bit, many sit in two-bit slots, and eleven are halved
// (the D term) before they are placed.
#pragma once

#include "connector/publication.h"

#include <cstdint>

constexpr int INDICATOR_OFFSETS_747 = 32;
constexpr std::uint32_t FIRST_INDICATOR_OFFSET_747 = 0x9402; // entry i is offset 0x9402 + i

struct Indicators747State {
    std::int32_t values[INDICATOR_OFFSETS_747] = {}; // IndicatorValues747, in table order
    ShadowS32 shadows[INDICATOR_OFFSETS_747] = {};
};
extern Indicators747State indicators747;
inline std::int32_t (&IndicatorValues747)[INDICATOR_OFFSETS_747] = indicators747.values;

// Computes IndicatorValues747 from sdk747Snapshot and sdk747Snapshot2.
void packIndicators747();
// Offers the low byte of each value under publishIfChanged, 0x9402 first.
void publishIndicators747();
// Marks every indicator shadow unknown (resync after a connect).
void invalidateIndicatorShadows747();
