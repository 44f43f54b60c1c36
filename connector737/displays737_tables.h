// The rows of the 737 display numbers: where each display's digit fields lie and which
// rules it follows. The connector decodes them (displays737.cpp) and the offset reference
// (tools/offsets_reference) prints them, so both read the same rows.
#pragma once

#include <cstdint>

namespace map737 {

// Digit order of a display's fields: the usual displays hold their highest digit in the
// first field; a few hold the units first and the highest digit last.
enum class DigitOrder : std::uint8_t { HighestFirst, UnitsFirst };

inline constexpr std::uint16_t NO_SIGN = 0; // no sign field (SDK+0x000 is never one)

struct DisplayRow {
    std::uint32_t offset;
    std::uint16_t firstField; // the first of `digits` consecutive S32 fields, 4 bytes apart
    std::uint8_t digits;
    DigitOrder order;
    bool eightsRule;         // 88888 reads as DISPLAY_ALL_EIGHTS
    std::uint16_t signField; // DIGIT_MINUS here negates the number; NO_SIGN for none
};

inline constexpr DigitOrder HIGHEST_FIRST = DigitOrder::HighestFirst;
inline constexpr DigitOrder UNITS_FIRST = DigitOrder::UnitsFirst;
inline constexpr bool EIGHTS_RULE = true;
inline constexpr bool NO_RULE = false;

// In offset order, which is also the order in which the numbers are offered.
// clang-format off
inline constexpr DisplayRow DISPLAY_ROWS[] = {
    // offset, first digit field, digits, digit order, 88888 rule, sign field
    {0x9430, 0x08C, 5, HIGHEST_FIRST, EIGHTS_RULE, 0x08C},
    {0x9432, 0x0A4, 5, HIGHEST_FIRST, EIGHTS_RULE, 0x0A4},
    {0x9434, 0x1A8, 3, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x9436, 0x1C0, 3, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x9438, 0x1D0, 3, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x943A, 0x1E0, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
    {0x943C, 0x1F8, 4, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x943E, 0x210, 3, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x9440, 0x29C, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
    {0x9442, 0x2B8, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
    {0x9444, 0x2DC, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
    {0x9446, 0x2F8, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
    {0x9448, 0x4DC, 2, HIGHEST_FIRST, NO_RULE,     0x4D8},
    {0x944A, 0x4E4, 3, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x944C, 0x4F0, 2, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x944E, 0x4F8, 3, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x9450, 0x504, 3, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x9452, 0x898, 4, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x9454, 0x8AC, 4, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x9456, 0x8D4, 4, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x9458, 0x8E8, 4, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x945A, 0x9A0, 5, UNITS_FIRST,   EIGHTS_RULE, NO_SIGN},
    {0x945C, 0x9BC, 5, UNITS_FIRST,   EIGHTS_RULE, NO_SIGN},
    {0x945E, 0x9DC, 5, UNITS_FIRST,   EIGHTS_RULE, NO_SIGN},
    {0x9460, 0x9F8, 5, UNITS_FIRST,   EIGHTS_RULE, NO_SIGN},
    {0x9462, 0xA18, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
    {0x9464, 0xA30, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
    {0x9466, 0xA4C, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
    {0x9468, 0xA64, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
    {0x946A, 0xA80, 4, HIGHEST_FIRST, NO_RULE,     NO_SIGN},
    {0x946C, 0xB70, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
    {0x946E, 0xB84, 5, HIGHEST_FIRST, EIGHTS_RULE, NO_SIGN},
};
// clang-format on

} // namespace map737
