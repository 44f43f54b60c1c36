// The rows of the 737 value offsets. The connector publishes them (values737.cpp) and the
// offset reference (tools/offsets_reference) prints them, so both read the same rows.
#pragma once

#include <cstdint>

namespace map737 {

enum class SourceType : std::uint8_t { S32, F64 };

struct ValueRow {
    std::uint32_t offset;
    std::uint8_t size;    // data bytes: the low 1 or 2 bytes of the converted value
    std::uint16_t source; // byte offset into sdk737Snapshot
    SourceType type;
    std::uint16_t factor; // F64: multiplied by this before truncation toward zero
};

inline constexpr SourceType S32 = SourceType::S32;
inline constexpr SourceType F64 = SourceType::F64;

// In the order the values are offered, which is the order of their write records.
// clang-format off
inline constexpr ValueRow VALUE_ROWS[] = {
    // offset, size, source field, its type, factor; the row's number
    {0x9472, 1, 0xFAC, S32,    1}, // 1
    {0x9473, 1, 0x658, S32,    1}, // 2
    {0x9474, 1, 0x65C, S32,    1}, // 3
    {0x9475, 1, 0x660, S32,    1}, // 4
    {0x9476, 1, 0x118, S32,    1}, // 5
    {0x9477, 2, 0xF88, F64, 1000}, // 6
    {0x9479, 2, 0xF90, F64, 1000}, // 7
    {0x947B, 1, 0x230, S32,    1}, // 8
    {0x947C, 1, 0xC7C, S32,    1}, // 9
    {0x9480, 2, 0x008, F64,    1}, // 10
    {0x9482, 2, 0x010, F64,    1}, // 11
    {0x9484, 1, 0x020, S32,    1}, // 12
    {0x9485, 1, 0x040, S32,    1}, // 13
    {0x9486, 1, 0x044, S32,    1}, // 14
    {0x9487, 1, 0x0BC, S32,    1}, // 15
    {0x9488, 2, 0x0F8, F64,    1}, // 16
    {0x948A, 2, 0x100, F64,   10}, // 17
    {0x948C, 2, 0x110, F64,    1}, // 18
    {0x9497, 1, 0x580, S32,    1}, // 19
    {0x9498, 1, 0x584, S32,    1}, // 20
    {0x9499, 1, 0x588, S32,    1}, // 21
    {0x949A, 1, 0x5A4, S32,    1}, // 22
    {0x949B, 1, 0x5B4, S32,    1}, // 23
    {0x949C, 1, 0x5B8, S32,    1}, // 24
    {0x949D, 2, 0x5F0, F64,    1}, // 25
    {0x949F, 2, 0x6A8, F64,    1}, // 26
    {0x94A1, 2, 0x6C0, F64,    1}, // 27
    {0x94A3, 1, 0x6D0, S32,    1}, // 28
    {0x94A4, 1, 0x6E0, S32,    1}, // 29
    {0x94A5, 2, 0x6E8, F64,    1}, // 30
    {0x94A7, 1, 0x71C, S32,    1}, // 31
    {0x94A8, 1, 0x720, S32,    1}, // 32
    {0x94B1, 1, 0x914, S32,    1}, // 33
    {0x94B2, 1, 0x918, S32,    1}, // 34
    {0x94B3, 1, 0x91C, S32,    1}, // 35
    {0x94B4, 1, 0x920, S32,    1}, // 36
    {0x94B5, 1, 0x924, S32,    1}, // 37
    {0x94B6, 1, 0x928, S32,    1}, // 38
    {0x94B7, 1, 0x92C, S32,    1}, // 39
    {0x94B8, 1, 0x930, S32,    1}, // 40
    {0x94B9, 1, 0x934, S32,    1}, // 41
    {0x94BA, 1, 0x938, S32,    1}, // 42
    {0x94BB, 1, 0x93C, S32,    1}, // 43
    {0x94BC, 1, 0x940, S32,    1}, // 44
    {0x94BD, 1, 0x944, S32,    1}, // 45
    {0x94D2, 2, 0xB20, F64,   10}, // 46
    {0x94D4, 1, 0xB98, S32,    1}, // 47
    {0x94D6, 2, 0xC18, F64,    1}, // 48
    {0x94D8, 2, 0xC98, F64,    1}, // 49
    {0x94DA, 1, 0xD40, S32,    1}, // 50
    {0x94DB, 1, 0xD50, S32,    1}, // 51
    {0x94DC, 1, 0xD54, S32,    1}, // 52
    {0x94DD, 1, 0xD58, S32,    1}, // 53
    {0x94DE, 1, 0xE88, S32,    1}, // 54
    {0x94DF, 1, 0xE8C, S32,    1}, // 55
    {0x94E0, 1, 0xE90, S32,    1}, // 56
    {0x94E1, 1, 0xE94, S32,    1}, // 57
    {0x94E2, 1, 0xE98, S32,    1}, // 58
    {0x94E3, 1, 0xE9C, S32,    1}, // 59
    {0x94E4, 1, 0xEA0, S32,    1}, // 60
    {0x94E5, 1, 0xEA4, S32,    1}, // 61
    {0x94EA, 1, 0xEF0, S32,    1}, // 62
    {0x94EC, 1, 0x610, S32,    1}, // 63
    {0x94ED, 1, 0x638, S32,    1}, // 64
    {0x94EE, 1, 0x624, S32,    1}, // 65
    {0x9490, 1, 0xA7C, S32,    1}, // 66
    {0x942B, 1, 0x1BC, S32,    1}, // 67
};
// clang-format on

} // namespace map737
