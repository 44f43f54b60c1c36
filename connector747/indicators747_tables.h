// The rows of the 747 indicator bytes. The connector packs them (indicators747.cpp) and the
// offset reference (tools/offsets_reference) prints them, so both read the same rows.
#pragma once

#include "connector/indicator_table.h"

namespace map747 {

using namespace indicator_cells;

// One row per output offset, in the order the bytes are offered.
// clang-format off
inline constexpr IndicatorRow INDICATOR_ROWS[] = {
  // offset   bit 0        bit 1        bit 2        bit 3         bit 4         bit 5         bit 6        bit 7
    {0x9402, {sdk(0x0E0),  sdk(0x0E4),  sdk(0x0F8),  sdk(0x0FC),   sdk(0x104),   sdk(0x108),   none,        none}},
    {0x9403, {sdk(0x10C),  none,        sdk(0x110),  none,         sdk(0x114),   none,         sdk(0x118),  none}},
    {0x9404, {sdk(0x11C),  none,        sdk(0x120),  none,         sdk(0x124),   none,         sdk(0x128),  none}},
    {0x9405, {sdk(0x12C),  sdk(0x130),  none,        sdk(0x134),   sdk(0x138),   sdk(0x148),   sdk(0x14C),  sdk(0x150)}},
    {0x9406, {sdk(0x154),  sdk(0x1A0),  none,        sdk(0x1A4),   none,         sdk(0x1A8),   none,        none}},
    {0x9407, {sdk(0x1AC),  none,        sdk(0x1B0),  none,         sdk(0x1B4),   none,         D(0x1B8),    none}},
    {0x9408, {sdk(0x1BC),  none,        sdk(0x1C0),  none,         sdk(0x1C4),   none,         sdk(0x1C8),  none}},
    {0x9409, {sdk(0x1CC),  none,        sdk(0x1D0),  none,         sdk(0x1D4),   none,         sdk(0x1D8),  none}},
    {0x940A, {D(0x1DC),    none,        D(0x1E0),    none,         D(0x1E4),     none,         D(0x1E8),    none}},
    {0x940B, {sdk(0x1FC),  sdk(0x200),  sdk(0x204),  sdk(0x208),   sdk(0x214),   sdk(0x218),   sdk(0x220),  sdk(0x224)}},
    {0x940C, {sdk(0x620),  none,        sdk(0x624),  none,         sdk(0x628),   none,         sdk(0x62C),  none}},
    {0x940D, {sdk(0x630),  none,        sdk(0x634),  none,         sdk(0x638),   none,         sdk(0x674),  sdk(0x678)}},
    {0x940E, {sdk(0x684),  sdk(0x688),  sdk(0x68C),  sdk(0x694),   sdk(0x69C),   sdk(0x6A4),   sdk(0x6A8),  sdk(0x6AC)}},
    {0x940F, {sdk(0x6B0),  sdk(0x6B4),  sdk(0x6B8),  sdk(0x710),   sdk(0x720),   sdk(0x724),   sdk(0x728),  sdk(0x760)}},
    {0x9410, {sdk(0x764),  sdk(0x768),  sdk(0x76C),  D(0x770),     none,         D(0x774),     none,        none}},
    {0x9411, {D(0x778),    none,        D(0x77C),    none,         sdk(0x784),   sdk(0x788),   sdk(0x78C),  sdk(0x790)}},
    {0x9412, {sdk(0x794),  sdk(0x79C),  sdk(0x7D4),  sdk(0x7D8),   sdk(0x7DC),   sdk(0x7E0),   sdk(0x7E4),  sdk(0x7E8)}},
    {0x9413, {sdk(0x7EC),  sdk(0x7F0),  sdk(0x7F4),  sdk(0x7F8),   sdk(0x7FC),   none,         sdk(0x800),  none}},
    {0x9414, {D(0x804),    none,        sdk(0x80C),  sdk(0x810),   sdk(0x814),   sdk(0x818),   sdk(0x824),  sdk(0x828)}},
    {0x9415, {sdk(0x82C),  sdk(0x830),  sdk(0x834),  sdk(0x844),   none,         sdk(0x848),   none,        sdk(0x860)}},
    {0x9416, {sdk(0x878),  sdk(0x894),  sdk(0x898),  sdk(0x89C),   sdk(0x8A0),   sdk(0x8B4),   sdk(0x8B8),  sdk(0x8BC)}},
    {0x9417, {sdk(0x8C0),  sdk(0xA98),  sdk(0xA9C),  sdk(0xAA0),   sdk(0xAA4),   sdk(0xAA8),   sdk(0xAB0),  sdk(0xB44)}},
    {0x9418, {sdk(0xD24),  none,        sdk(0xD28),  none,         sdk(0xD2C),   none,         sdk(0xD30),  none}},
    {0x9419, {sdk(0xD34),  none,        sdk(0xD38),  none,         sdk(0xD3C),   none,         sdk(0xD40),  none}},
    {0x941A, {sdk(0xD44),  none,        sdk(0xD48),  none,         sdk(0xD4C),   none,         sdk(0xD50),  none}},
    {0x941B, {sdk(0xD54),  none,        sdk(0xD58),  none,         sdk(0xD5C),   none,         sdk(0xD60),  none}},
    {0x941C, {sdk(0xD64),  none,        sdk(0xD68),  none,         sdk(0xD6C),   none,         sdk(0xD70),  none}},
    {0x941D, {D(0xD74),    none,        sdk(0xD7C),  none,         sdk(0xD80),   none,         sdk(0xDF4),  none}},
    {0x941E, {sdk(0xDF8),  none,        sdk(0xDFC),  none,         sdk(0xE00),   none,         sdk(0xE14),  sdk(0xE18)}},
    {0x941F, {sdk(0xE1C),  sdk(0xE20),  sdk(0xE24),  sdk(0xE28),   sdk(0xE2C),   sdk(0xE30),   sdk(0xE34),  none}},
    {0x9420, {sdk(0xE38),  sdk(0xE3C),  sdk(0xE50),  sdk(0xE5C),   none,         sdk(0xE60),   none,        sdk(0xE64)}},
    {0x9421, {sdk(0xE68),  sdk(0xE6C),  sdk(0xE70),  sdk2(0x276C), sdk2(0x2770), sdk2(0x2774), none,        none}},
};
// clang-format on

} // namespace map747
