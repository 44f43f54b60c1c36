// The 737 display numbers: the displays held digit by digit in the SDK area, published as
// 2-byte values at FIRST_DISPLAY_OFFSET_737, the next word .. LAST_DISPLAY_OFFSET_737.
#pragma once

#include "connector/publication.h"

#include <cstdint>

constexpr std::uint32_t FIRST_DISPLAY_OFFSET_737 = 0x9430;
constexpr std::uint32_t LAST_DISPLAY_OFFSET_737 = 0x946E;
constexpr int DISPLAYS_737 = (LAST_DISPLAY_OFFSET_737 - FIRST_DISPLAY_OFFSET_737) / 2 + 1;
constexpr double DISPLAY_BLANK = 65535.0;      // the last processed digit is blank
constexpr double DISPLAY_ALL_EIGHTS = 65534.0; // a five-digit display reading 88888
constexpr std::int32_t DIGIT_MINUS = 11;       // a sign field that makes a number negative

struct Displays737State {
    // DisplayNumbers737: entry i belongs to offset FIRST_DISPLAY_OFFSET_737 + 2 * i. After
    // publishDisplays737
    // it holds the adjusted numbers, which the encoders start from.
    double numbers[DISPLAYS_737] = {};
    ShadowF64 shadows[DISPLAYS_737] = {};
};

// The entry of DisplayNumbers737 for a display offset (FIRST_DISPLAY_OFFSET_737 + 2 * i).
constexpr int displayIndex737(std::uint32_t offset) {
    return static_cast<int>((offset - FIRST_DISPLAY_OFFSET_737) / 2);
}

// Decodes all 32 displays from sdk737Snapshot into DisplayNumbers737.
void decodeDisplays737();
// Applies the 88888 and minus rules in place and offers each number, in offset order.
void publishDisplays737();
void invalidateDisplayShadows737();
