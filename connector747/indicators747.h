// The 747 indicator bytes: SDK fields packed into the one-byte offsets
// FIRST_INDICATOR_OFFSET_747..LAST_INDICATOR_OFFSET_747, one row of map747::INDICATOR_ROWS
// each. Most fields are one bit, many sit in two-bit slots, and a few are halved (the D
// term) before they are placed.
#pragma once

#include "connector/publication.h"

#include <cstdint>

// Entry i is offset FIRST_INDICATOR_OFFSET_747 + i.
constexpr std::uint32_t FIRST_INDICATOR_OFFSET_747 = 0x9402;
constexpr std::uint32_t LAST_INDICATOR_OFFSET_747 = 0x9421;
constexpr int INDICATOR_OFFSETS_747 = LAST_INDICATOR_OFFSET_747 - FIRST_INDICATOR_OFFSET_747 + 1;
// The fields that the rows place, as documented: of the first area (the halved ones among
// them), the halved ones alone, and of the second area.
constexpr int INDICATOR_SDK_FIELDS_747 = 173;
constexpr int HALVED_FIELDS_747 = 11;
constexpr int INDICATOR_SDK2_FIELDS_747 = 3;

struct Indicators747State {
    std::int32_t values[INDICATOR_OFFSETS_747] = {}; // IndicatorValues747, in table order
    ShadowS32 shadows[INDICATOR_OFFSETS_747] = {};
};

// Computes IndicatorValues747 from sdk747Snapshot and sdk747Snapshot2.
void packIndicators747();
// Offers the low byte of each value under publishIfChanged, 0x9402 first.
void publishIndicators747();
// Marks every indicator shadow unknown (resync after a connect).
void invalidateIndicatorShadows747();
