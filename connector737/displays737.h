// The 737 display numbers: 32 displays held digit by digit in the SDK area, published as
// 2-byte values at 0x9430, 0x9432 .. 0x946E.
#pragma once

#include "connector/publication.h"

#include <cstdint>

constexpr int DISPLAYS_737 = 32;
constexpr double DISPLAY_BLANK = 65535.0;      // the last processed digit is blank
constexpr double DISPLAY_ALL_EIGHTS = 65534.0; // a five-digit display reading 88888
constexpr std::int32_t DIGIT_MINUS = 11;       // a sign field that makes a number negative

struct Displays737State {
    // DisplayNumbers737: entry i belongs to offset 0x9430 + 2 * i. After publishDisplays737
    // it holds the adjusted numbers, which the encoders start from.
    double numbers[DISPLAYS_737] = {};
    ShadowF64 shadows[DISPLAYS_737] = {};
};
extern Displays737State displays737;
inline double (&DisplayNumbers737)[DISPLAYS_737] = displays737.numbers;

// The entry of DisplayNumbers737 for a display offset (0x9430..0x946E, even).
constexpr int displayIndex737(std::uint32_t offset) {
    return static_cast<int>((offset - 0x9430) / 2);
}

// Decodes all 32 displays from sdk737Snapshot into DisplayNumbers737.
void decodeDisplays737();
// Applies the 88888 and minus rules in place and offers each number, in offset order.
void publishDisplays737();
void invalidateDisplayShadows737();
