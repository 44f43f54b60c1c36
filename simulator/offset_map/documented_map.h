// The offset map as documented, transcribed as text: the tables of the 737 indicator bytes,
// display numbers, value offsets, input offsets and commands, and the 747 indicator bytes,
// one row a line with its cells between '|', in the documented order. The tests and the
// stand-in read the program's behaviour against these rows, never against the program's own
// tables, and the texts stay close to the documents so that a reader can compare them line
// by line.
//
// Portable: no Windows header, so that the native tests use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace offsetmap {

using TableRow = std::vector<std::string>;

struct TableRows {
    std::vector<TableRow> rows;
    std::vector<std::string> badLines; // lines that began a row but had the wrong cell count
};

// The rows of `text`: each line that begins with `rowStart` (every line that is not blank,
// when `rowStart` is empty), split at '|' into trimmed cells. A leading '|', as a Markdown
// table has it, opens the first cell. A row without exactly `columns` cells is left out and
// named in `badLines`.
TableRows tableRows(const char* text, std::size_t columns, const std::string& rowStart = "");

// `text` without its leading and trailing spaces.
std::string trim(const std::string& text);

// The hexadecimal number that begins at `position` of `text` (0 past its end).
std::uint32_t hexAt(const std::string& text, std::size_t position);

// ---- the transcriptions ---------------------------------------------------------------------

// 737 indicator bytes: the offset, then the source of bits 0 to 7. SDK+ is a field of the
// first area, SDK2+ of the second; T, H and N are the encoded terms.
inline constexpr const char* INDICATORS_737 = R"(
0x9402 | SDK+0x018 | SDK+0x024 | SDK+0x030 | SDK+0x034 | SDK+0x038 | SDK+0x058 | SDK+0x05C | SDK+0x060
0x9403 | SDK+0x064 | SDK+0x068 | SDK+0x06C | SDK+0x07C | SDK+0x080 | SDK+0x084 | SDK+0x088 | SDK+0x0CC
0x9404 | SDK+0x0D0 | SDK+0x0D4 | SDK+0x0F0 | SDK+0x0F4 | - | - | - | -
0x9405 | SDK+0x11C | SDK+0x120 | SDK+0x124 | SDK+0x128 | SDK+0x12C | SDK+0x130 | SDK+0x134 | SDK+0x138
0x9406 | SDK+0x150 | SDK+0x154 | SDK+0x158 | SDK+0x15C | SDK+0x160 | SDK+0x164 | SDK+0x168 | SDK+0x16C
0x9407 | SDK+0x178 | - | SDK+0x180 | - | SDK+0x188 | - | SDK+0x190 | -
0x9408 | SDK+0x17C | SDK+0x184 | SDK+0x18C | - | - | - | - | -
0x9409 | SDK+0x1B4 | SDK+0x1CC | SDK+0x1DC | SDK+0x208 | SDK+0x20C | SDK+0x220 | SDK+0x238 | -
0x940A | SDK+0x248 | SDK+0x24C | SDK+0x250 | SDK+0x25C | SDK+0x260 | SDK+0x264 | SDK+0x268 | SDK+0x26C
0x940B | SDK+0x270 | SDK+0x274 | SDK+0x280 | - | SDK+0x284 | - | SDK+0x288 | SDK+0x28C
0x940C | SDK+0x294 | SDK+0x298 | SDK+0x2D4 | SDK+0x2D8 | SDK+0x314 | SDK+0x320 | SDK+0x33C | SDK+0x348
0x940D | SDK+0x364 | SDK+0x370 | - | - | - | - | - | -
0x940E | SDK+0x510 | SDK+0x514 | SDK+0x518 | SDK+0x52C | SDK+0x530 | SDK+0x534 | SDK+0x544 | SDK+0x550
0x940F | SDK+0x554 | SDK+0x558 | SDK+0x55C | SDK+0x560 | SDK+0x564 | SDK+0x568 | H(SDK+0x5CC) | H(SDK+0x5D0)
0x9410 | SDK+0x5BC | SDK+0x5C0 | SDK+0x5C4 | SDK+0x5C8 | SDK+0x5E0 | SDK+0x5E4 | SDK+0x5E8 | SDK+0x5EC
0x9411 | SDK+0x608 | SDK+0x614 | SDK+0x618 | SDK+0x61C | SDK+0x620 | SDK+0x62C | SDK+0x630 | SDK+0x634
0x9412 | SDK+0x640 | SDK+0x644 | SDK+0x650 | - | - | - | - | -
0x9413 | SDK+0x66C | SDK+0x670 | SDK+0x674 | SDK+0x678 | SDK+0x68C | SDK+0x694 | SDK+0x698 | SDK+0x69C
0x9414 | SDK+0x6A0 | SDK+0x6A4 | SDK+0x6D4 | SDK+0x6D8 | SDK+0x6DC | SDK+0x6E4 | SDK+0x6F0 | SDK+0x6F4
0x9415 | T(SDK+0x6F8) | - | - | SDK+0x6FC | - | - | - | -
0x9416 | SDK+0x7DC | SDK+0x7E0 | SDK+0x7E4 | SDK+0x7E8 | SDK+0x7EC | SDK+0x7F0 | - | -
0x9417 | SDK+0x7F4 | SDK+0x804 | SDK+0x808 | SDK+0x80C | SDK+0x810 | SDK+0x814 | SDK+0x818 | SDK+0x81C
0x9418 | SDK+0x968 | SDK+0x96C | SDK+0x970 | SDK+0x974 | SDK+0x978 | SDK+0x97C | SDK+0x980 | SDK+0x984
0x9419 | SDK+0x988 | SDK+0x98C | SDK+0x990 | SDK+0xA90 | - | - | - | -
0x941A | SDK+0xB14 | - | SDK+0xB18 | - | SDK+0xB28 | - | SDK+0xB2C | -
0x941B | SDK+0xB30 | SDK+0xB34 | - | SDK+0xB38 | - | - | - | -
0x941C | SDK+0xB40 | SDK+0xB44 | SDK+0xB50 | SDK+0xB54 | SDK+0xB58 | SDK+0xB5C | - | -
0x941D | SDK+0xBBC | SDK+0xBC0 | SDK+0xBC4 | SDK+0xBC8 | SDK+0xBCC | SDK+0xBD0 | - | -
0x941E | SDK+0xBE4 | SDK+0xBE8 | SDK+0xBEC | SDK+0xBF0 | SDK+0xBF4 | SDK+0xBF8 | SDK+0xC00 | SDK+0xC08
0x941F | SDK+0xC10 | - | - | - | - | - | - | -
0x9420 | SDK+0xC20 | SDK+0xC24 | SDK+0xC28 | SDK+0xC2C | SDK+0xC30 | SDK+0xC34 | SDK+0xC38 | SDK+0xC3C
0x9421 | SDK+0xC40 | SDK+0xC44 | SDK+0xC48 | SDK+0xC4C | SDK+0xC50 | SDK+0xC54 | SDK+0xC58 | SDK+0xC5C
0x9422 | SDK+0xC60 | SDK+0xC68 | SDK+0xC7C | - | - | - | - | -
0x9423 | SDK+0xC8C | SDK+0xC90 | SDK+0xCA0 | SDK+0xCA8 | SDK+0xCAC | SDK+0xCB0 | SDK+0xCB4 | SDK+0xCB8
0x9424 | SDK+0xCBC | SDK+0xCC0 | SDK+0xCC4 | SDK+0xCD4 | SDK+0xCD8 | SDK+0xCDC | SDK+0xCE0 | SDK+0xCE4
0x9425 | SDK+0xCE8 | SDK+0xCEC | SDK+0xCF0 | SDK+0xCF4 | SDK+0xCF8 | SDK+0xCFC | SDK+0xD00 | SDK+0xD04
0x9426 | SDK+0xD08 | SDK+0xD0C | SDK+0xD10 | - | - | - | - | -
0x9427 | SDK2+0x1A48 | SDK2+0x1A4C | SDK2+0x1A50 | SDK2+0x1A54 | SDK2+0x1A58 | SDK2+0x1A5C | SDK2+0x1A60 | SDK2+0x1A64
0x9429 | T(SDK+0x708) | - | - | SDK+0x704 | - | - | - | -
0x942A | SDK+0x690 | SDK+0x194 | - | - | - | - | - | -
0x947D | SDK+0x390 | SDK+0x394 | SDK+0x398 | SDK+0x39C | SDK+0x3A0 | SDK+0x3A4 | SDK+0x3A8 | -
0x947E | SDK+0x3AC | SDK+0x3B0 | SDK+0x3B4 | SDK+0x3B8 | SDK+0x3BC | SDK+0x3C0 | SDK+0x3C4 | -
0x947F | SDK+0x3C8 | SDK+0x3CC | SDK+0x3D0 | SDK+0x3D4 | SDK+0x3D8 | SDK+0x3DC | - | -
0x948E | - | N(SDK+0x1F4) | SDK+0x2B4 | SDK+0x2F4 | SDK+0x1B8 | SDK+0xEE4 | SDK+0xEE8 | SDK+0xEEC
0x948F | SDK+0x9B4 | - | - | - | SDK+0x9F0 | - | - | -
0x94BE | SDK+0x948 | SDK+0x94C | SDK+0x950 | SDK+0x954 | SDK+0x958 | SDK+0x95C | - | -
)";

// 737 display numbers: offset, digits, digit fields in processing order, weights in the same
// order, extra rule.
inline constexpr const char* DISPLAYS_737 = R"(
0x9430 | 5 | SDK+0x08C .. SDK+0x09C | 10000, 1000, 100, 10, 1 | 88888 rule; minus when SDK+0x08C = 11
0x9432 | 5 | SDK+0x0A4 .. SDK+0x0B4 | 10000, 1000, 100, 10, 1 | 88888 rule; minus when SDK+0x0A4 = 11
0x9434 | 3 | SDK+0x1A8 .. SDK+0x1B0 | 100, 10, 1 | -
0x9436 | 3 | SDK+0x1C0 .. SDK+0x1C8 | 100, 10, 1 | -
0x9438 | 3 | SDK+0x1D0 .. SDK+0x1D8 | 100, 10, 1 | -
0x943A | 5 | SDK+0x1E0 .. SDK+0x1F0 | 10000, 1000, 100, 10, 1 | 88888 rule
0x943C | 4 | SDK+0x1F8 .. SDK+0x204 | 1000, 100, 10, 1 | -
0x943E | 3 | SDK+0x210 .. SDK+0x218 | 100, 10, 1 | -
0x9440 | 5 | SDK+0x29C .. SDK+0x2AC | 10000, 1000, 100, 10, 1 | 88888 rule
0x9442 | 5 | SDK+0x2B8 .. SDK+0x2C8 | 10000, 1000, 100, 10, 1 | 88888 rule
0x9444 | 5 | SDK+0x2DC .. SDK+0x2EC | 10000, 1000, 100, 10, 1 | 88888 rule
0x9446 | 5 | SDK+0x2F8 .. SDK+0x308 | 10000, 1000, 100, 10, 1 | 88888 rule
0x9448 | 2 | SDK+0x4DC .. SDK+0x4E0 | 10, 1 | minus when SDK+0x4D8 = 11
0x944A | 3 | SDK+0x4E4 .. SDK+0x4EC | 100, 10, 1 | -
0x944C | 2 | SDK+0x4F0 .. SDK+0x4F4 | 10, 1 | -
0x944E | 3 | SDK+0x4F8 .. SDK+0x500 | 100, 10, 1 | -
0x9450 | 3 | SDK+0x504 .. SDK+0x50C | 100, 10, 1 | -
0x9452 | 4 | SDK+0x898 .. SDK+0x8A4 | 1000, 100, 10, 1 | -
0x9454 | 4 | SDK+0x8AC .. SDK+0x8B8 | 1000, 100, 10, 1 | -
0x9456 | 4 | SDK+0x8D4 .. SDK+0x8E0 | 1000, 100, 10, 1 | -
0x9458 | 4 | SDK+0x8E8 .. SDK+0x8F4 | 1000, 100, 10, 1 | -
0x945A | 5 | SDK+0x9A0 .. SDK+0x9B0 | 1, 10, 100, 1000, 10000 | 88888 rule
0x945C | 5 | SDK+0x9BC .. SDK+0x9CC | 1, 10, 100, 1000, 10000 | 88888 rule
0x945E | 5 | SDK+0x9DC .. SDK+0x9EC | 1, 10, 100, 1000, 10000 | 88888 rule
0x9460 | 5 | SDK+0x9F8 .. SDK+0xA08 | 1, 10, 100, 1000, 10000 | 88888 rule
0x9462 | 5 | SDK+0xA18 .. SDK+0xA28 | 10000, 1000, 100, 10, 1 | 88888 rule
0x9464 | 5 | SDK+0xA30 .. SDK+0xA40 | 10000, 1000, 100, 10, 1 | 88888 rule
0x9466 | 5 | SDK+0xA4C .. SDK+0xA5C | 10000, 1000, 100, 10, 1 | 88888 rule
0x9468 | 5 | SDK+0xA64 .. SDK+0xA74 | 10000, 1000, 100, 10, 1 | 88888 rule
0x946A | 4 | SDK+0xA80 .. SDK+0xA8C | 1000, 100, 10, 1 | -
0x946C | 5 | SDK+0xB70 .. SDK+0xB80 | 10000, 1000, 100, 10, 1 | 88888 rule
0x946E | 5 | SDK+0xB84 .. SDK+0xB94 | 10000, 1000, 100, 10, 1 | 88888 rule
)";

// 737 value offsets: #, offset, size, FSUIPC type, source, source type, conversion.
inline constexpr const char* VALUES_737 = R"(
1 | 0x9472 | 1 | U8 | SDK+0xFAC | S32 | low 8 bits
2 | 0x9473 | 1 | U8 | SDK+0x658 | S32 | low 8 bits
3 | 0x9474 | 1 | U8 | SDK+0x65C | S32 | low 8 bits
4 | 0x9475 | 1 | U8 | SDK+0x660 | S32 | low 8 bits
5 | 0x9476 | 1 | U8 | SDK+0x118 | S32 | low 8 bits
6 | 0x9477 | 2 | S16 | SDK+0xF88 | F64 | times 1000, truncated toward zero
7 | 0x9479 | 2 | S16 | SDK+0xF90 | F64 | times 1000, truncated toward zero
8 | 0x947B | 1 | U8 | SDK+0x230 | S32 | low 8 bits
9 | 0x947C | 1 | U8 | SDK+0xC7C | S32 | low 8 bits
10 | 0x9480 | 2 | S16 | SDK+0x008 | F64 | truncated toward zero
11 | 0x9482 | 2 | S16 | SDK+0x010 | F64 | truncated toward zero
12 | 0x9484 | 1 | U8 | SDK+0x020 | S32 | low 8 bits
13 | 0x9485 | 1 | U8 | SDK+0x040 | S32 | low 8 bits
14 | 0x9486 | 1 | U8 | SDK+0x044 | S32 | low 8 bits
15 | 0x9487 | 1 | U8 | SDK+0x0BC | S32 | low 8 bits
16 | 0x9488 | 2 | S16 | SDK+0x0F8 | F64 | truncated toward zero
17 | 0x948A | 2 | S16 | SDK+0x100 | F64 | times 10, truncated toward zero
18 | 0x948C | 2 | S16 | SDK+0x110 | F64 | truncated toward zero
19 | 0x9497 | 1 | U8 | SDK+0x580 | S32 | low 8 bits
20 | 0x9498 | 1 | U8 | SDK+0x584 | S32 | low 8 bits
21 | 0x9499 | 1 | U8 | SDK+0x588 | S32 | low 8 bits
22 | 0x949A | 1 | U8 | SDK+0x5A4 | S32 | low 8 bits
23 | 0x949B | 1 | U8 | SDK+0x5B4 | S32 | low 8 bits
24 | 0x949C | 1 | U8 | SDK+0x5B8 | S32 | low 8 bits
25 | 0x949D | 2 | S16 | SDK+0x5F0 | F64 | truncated toward zero
26 | 0x949F | 2 | S16 | SDK+0x6A8 | F64 | truncated toward zero
27 | 0x94A1 | 2 | S16 | SDK+0x6C0 | F64 | truncated toward zero
28 | 0x94A3 | 1 | U8 | SDK+0x6D0 | S32 | low 8 bits
29 | 0x94A4 | 1 | U8 | SDK+0x6E0 | S32 | low 8 bits
30 | 0x94A5 | 2 | S16 | SDK+0x6E8 | F64 | truncated toward zero
31 | 0x94A7 | 1 | U8 | SDK+0x71C | S32 | low 8 bits
32 | 0x94A8 | 1 | U8 | SDK+0x720 | S32 | low 8 bits
33 | 0x94B1 | 1 | U8 | SDK+0x914 | S32 | low 8 bits
34 | 0x94B2 | 1 | U8 | SDK+0x918 | S32 | low 8 bits
35 | 0x94B3 | 1 | U8 | SDK+0x91C | S32 | low 8 bits
36 | 0x94B4 | 1 | U8 | SDK+0x920 | S32 | low 8 bits
37 | 0x94B5 | 1 | U8 | SDK+0x924 | S32 | low 8 bits
38 | 0x94B6 | 1 | U8 | SDK+0x928 | S32 | low 8 bits
39 | 0x94B7 | 1 | U8 | SDK+0x92C | S32 | low 8 bits
40 | 0x94B8 | 1 | U8 | SDK+0x930 | S32 | low 8 bits
41 | 0x94B9 | 1 | U8 | SDK+0x934 | S32 | low 8 bits
42 | 0x94BA | 1 | U8 | SDK+0x938 | S32 | low 8 bits
43 | 0x94BB | 1 | U8 | SDK+0x93C | S32 | low 8 bits
44 | 0x94BC | 1 | U8 | SDK+0x940 | S32 | low 8 bits
45 | 0x94BD | 1 | U8 | SDK+0x944 | S32 | low 8 bits
46 | 0x94D2 | 2 | S16 | SDK+0xB20 | F64 | times 10, truncated toward zero
47 | 0x94D4 | 1 | U8 | SDK+0xB98 | S32 | low 8 bits
48 | 0x94D6 | 2 | S16 | SDK+0xC18 | F64 | truncated toward zero
49 | 0x94D8 | 2 | S16 | SDK+0xC98 | F64 | truncated toward zero
50 | 0x94DA | 1 | U8 | SDK+0xD40 | S32 | low 8 bits
51 | 0x94DB | 1 | U8 | SDK+0xD50 | S32 | low 8 bits
52 | 0x94DC | 1 | U8 | SDK+0xD54 | S32 | low 8 bits
53 | 0x94DD | 1 | U8 | SDK+0xD58 | S32 | low 8 bits
54 | 0x94DE | 1 | U8 | SDK+0xE88 | S32 | low 8 bits
55 | 0x94DF | 1 | U8 | SDK+0xE8C | S32 | low 8 bits
56 | 0x94E0 | 1 | U8 | SDK+0xE90 | S32 | low 8 bits
57 | 0x94E1 | 1 | U8 | SDK+0xE94 | S32 | low 8 bits
58 | 0x94E2 | 1 | U8 | SDK+0xE98 | S32 | low 8 bits
59 | 0x94E3 | 1 | U8 | SDK+0xE9C | S32 | low 8 bits
60 | 0x94E4 | 1 | U8 | SDK+0xEA0 | S32 | low 8 bits
61 | 0x94E5 | 1 | U8 | SDK+0xEA4 | S32 | low 8 bits
62 | 0x94EA | 1 | U8 | SDK+0xEF0 | S32 | low 8 bits
63 | 0x94EC | 1 | U8 | SDK+0x610 | S32 | low 8 bits
64 | 0x94ED | 1 | U8 | SDK+0x638 | S32 | low 8 bits
65 | 0x94EE | 1 | U8 | SDK+0x624 | S32 | low 8 bits
66 | 0x9490 | 1 | U8 | SDK+0xA7C | S32 | low 8 bits
67 | 0x942B | 1 | U8 | SDK+0x1BC | S32 | low 8 bits
)";

// 747 indicator bytes, as a Markdown table (rows begin with "| 0x"): the offset, then the
// source of bits 0 to 7. SDK744+ is a field of the first area, SDK744_2+ of the second,
// D(...) a field halved toward zero, - nothing.
inline constexpr const char* INDICATORS_747 = R"(
| Offset | bit 0 | bit 1 | bit 2 | bit 3 | bit 4 | bit 5 | bit 6 | bit 7 |
|---|---|---|---|---|---|---|---|---|
| 0x9402 | SDK744+0x0E0 | SDK744+0x0E4 | SDK744+0x0F8 | SDK744+0x0FC | SDK744+0x104 | SDK744+0x108 | - | - |
| 0x9403 | SDK744+0x10C | - | SDK744+0x110 | - | SDK744+0x114 | - | SDK744+0x118 | - |
| 0x9404 | SDK744+0x11C | - | SDK744+0x120 | - | SDK744+0x124 | - | SDK744+0x128 | - |
| 0x9405 | SDK744+0x12C | SDK744+0x130 | - | SDK744+0x134 | SDK744+0x138 | SDK744+0x148 | SDK744+0x14C | SDK744+0x150 |
| 0x9406 | SDK744+0x154 | SDK744+0x1A0 | - | SDK744+0x1A4 | - | SDK744+0x1A8 | - | - |
| 0x9407 | SDK744+0x1AC | - | SDK744+0x1B0 | - | SDK744+0x1B4 | - | D(SDK744+0x1B8) | - |
| 0x9408 | SDK744+0x1BC | - | SDK744+0x1C0 | - | SDK744+0x1C4 | - | SDK744+0x1C8 | - |
| 0x9409 | SDK744+0x1CC | - | SDK744+0x1D0 | - | SDK744+0x1D4 | - | SDK744+0x1D8 | - |
| 0x940A | D(SDK744+0x1DC) | - | D(SDK744+0x1E0) | - | D(SDK744+0x1E4) | - | D(SDK744+0x1E8) | - |
| 0x940B | SDK744+0x1FC | SDK744+0x200 | SDK744+0x204 | SDK744+0x208 | SDK744+0x214 | SDK744+0x218 | SDK744+0x220 | SDK744+0x224 |
| 0x940C | SDK744+0x620 | - | SDK744+0x624 | - | SDK744+0x628 | - | SDK744+0x62C | - |
| 0x940D | SDK744+0x630 | - | SDK744+0x634 | - | SDK744+0x638 | - | SDK744+0x674 | SDK744+0x678 |
| 0x940E | SDK744+0x684 | SDK744+0x688 | SDK744+0x68C | SDK744+0x694 | SDK744+0x69C | SDK744+0x6A4 | SDK744+0x6A8 | SDK744+0x6AC |
| 0x940F | SDK744+0x6B0 | SDK744+0x6B4 | SDK744+0x6B8 | SDK744+0x710 | SDK744+0x720 | SDK744+0x724 | SDK744+0x728 | SDK744+0x760 |
| 0x9410 | SDK744+0x764 | SDK744+0x768 | SDK744+0x76C | D(SDK744+0x770) | - | D(SDK744+0x774) | - | - |
| 0x9411 | D(SDK744+0x778) | - | D(SDK744+0x77C) | - | SDK744+0x784 | SDK744+0x788 | SDK744+0x78C | SDK744+0x790 |
| 0x9412 | SDK744+0x794 | SDK744+0x79C | SDK744+0x7D4 | SDK744+0x7D8 | SDK744+0x7DC | SDK744+0x7E0 | SDK744+0x7E4 | SDK744+0x7E8 |
| 0x9413 | SDK744+0x7EC | SDK744+0x7F0 | SDK744+0x7F4 | SDK744+0x7F8 | SDK744+0x7FC | - | SDK744+0x800 | - |
| 0x9414 | D(SDK744+0x804) | - | SDK744+0x80C | SDK744+0x810 | SDK744+0x814 | SDK744+0x818 | SDK744+0x824 | SDK744+0x828 |
| 0x9415 | SDK744+0x82C | SDK744+0x830 | SDK744+0x834 | SDK744+0x844 | - | SDK744+0x848 | - | SDK744+0x860 |
| 0x9416 | SDK744+0x878 | SDK744+0x894 | SDK744+0x898 | SDK744+0x89C | SDK744+0x8A0 | SDK744+0x8B4 | SDK744+0x8B8 | SDK744+0x8BC |
| 0x9417 | SDK744+0x8C0 | SDK744+0xA98 | SDK744+0xA9C | SDK744+0xAA0 | SDK744+0xAA4 | SDK744+0xAA8 | SDK744+0xAB0 | SDK744+0xB44 |
| 0x9418 | SDK744+0xD24 | - | SDK744+0xD28 | - | SDK744+0xD2C | - | SDK744+0xD30 | - |
| 0x9419 | SDK744+0xD34 | - | SDK744+0xD38 | - | SDK744+0xD3C | - | SDK744+0xD40 | - |
| 0x941A | SDK744+0xD44 | - | SDK744+0xD48 | - | SDK744+0xD4C | - | SDK744+0xD50 | - |
| 0x941B | SDK744+0xD54 | - | SDK744+0xD58 | - | SDK744+0xD5C | - | SDK744+0xD60 | - |
| 0x941C | SDK744+0xD64 | - | SDK744+0xD68 | - | SDK744+0xD6C | - | SDK744+0xD70 | - |
| 0x941D | D(SDK744+0xD74) | - | SDK744+0xD7C | - | SDK744+0xD80 | - | SDK744+0xDF4 | - |
| 0x941E | SDK744+0xDF8 | - | SDK744+0xDFC | - | SDK744+0xE00 | - | SDK744+0xE14 | SDK744+0xE18 |
| 0x941F | SDK744+0xE1C | SDK744+0xE20 | SDK744+0xE24 | SDK744+0xE28 | SDK744+0xE2C | SDK744+0xE30 | SDK744+0xE34 | - |
| 0x9420 | SDK744+0xE38 | SDK744+0xE3C | SDK744+0xE50 | SDK744+0xE5C | - | SDK744+0xE60 | - | SDK744+0xE64 |
| 0x9421 | SDK744+0xE68 | SDK744+0xE6C | SDK744+0xE70 | SDK744_2+0x276C | SDK744_2+0x2770 | SDK744_2+0x2774 | - | - |
)";

// 737 direct-value inputs: input offset, last-seen value, command posted, value posted.
inline constexpr const char* DIRECT_INPUTS_737 = R"(
0x942E | `InputLastSeen` (signed 32-bit compare) | 1299 | the new byte
0x942F | `InputLastSeen` (signed 32-bit compare) | 1296 | the new byte
0x9428 | `lastSeen9428` (16-bit compare) | 1267 | the new byte
)";

// 737 step encoders: input offset, decrement command (d < 0), increment command (d > 0).
inline constexpr const char* STEP_ENCODERS_737 = R"(
0x94F8 | 627 | 628
0x94F9 | 621 | 622
0x94FA | 673 | 674
0x94FB | 667 | 668
0x9470 | 1300 | 1301
0x9491 | 751 | 752
0x9492 | 753 | 754
0x9493 | 755 | 756
0x9494 | 757 | 758
0x9495 | 759 | 760
0x9496 | 761 | 762
)";

// 737 value encoders: input offset, base (the display number published at), step per
// detent, blank rule, limits, command posted.
inline constexpr const char* VALUE_ENCODERS_737 = R"(
0x94F0 | 0x943A | 100 | stay | 0..42000 | 1232
0x94F1 | 0x9434 | 1 | stay | none | 1233
0x94F2 | 0x943E | 1 | stay | none | 1234
0x94F3 | 0x9436 | 1; in hundredths mode 0.01 on a base divided by 100 | restart | none | 1235
0x94F4 | 0x943C, negated when SDK+0x1F4 = 12 | 100 | restart | -7900..6000 | 1236
0x94F5 | 0x9438 | 1 | restart | none | 1237
0x94F6 | 0x9430 | 500 | restart | -1000..42000 | 1238
0x94F7 | 0x9432 | 50 | restart | -1000..14000 | 1239
)";

// 737 commands read from the command offset: command, condition or effect, command posted,
// value posted. `selectorPosition` is the program's own selector, 1 at start.
inline constexpr const char* COMMANDS_737 = R"(
1297 | `selectorPosition` decreased by 1, then raised to 0 if negative | 1299 | the new `selectorPosition`
1298 | `selectorPosition` increased by 1, then lowered to 3 if above 3 | 1299 | the new `selectorPosition`
636 | SDK+0x7BC = 1 | 638 | 0
636 | SDK+0x7BC = 2 | 639 | 0
636 | SDK+0x7BC any other value | none | -
637 | SDK+0x7BC = 0 | 639 | 0
637 | SDK+0x7BC = 1 | 640 | 0
637 | SDK+0x7BC any other value | none | -
any other value 0..32767, 0 included | - | the same number | 0
-32768..-1 | - | none | -
)";

} // namespace offsetmap
