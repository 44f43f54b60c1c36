#include "connector737/indicators737.h"

#include "connector737/snapshots737.h"
#include "links/indicator_table.h"

#include <cstddef>
#include <iterator>

Indicators737State indicators737;

namespace {

using namespace indicator_cells;

// One row per output offset, in the order the bytes are offered. 0x941F is SDK+0xC10 whole
// (weight 1), and 0x948F is SDK+0x9B4 at weight 1 plus SDK+0x9F0 at weight 16: both are
// plain cells at their bit.
// clang-format off
constexpr IndicatorRow INDICATOR_ROWS[] = {
    {0x9402, {sdk(0x018),   sdk(0x024),   sdk(0x030),   sdk(0x034),   sdk(0x038),   sdk(0x058),   sdk(0x05C),   sdk(0x060)}},
    {0x9403, {sdk(0x064),   sdk(0x068),   sdk(0x06C),   sdk(0x07C),   sdk(0x080),   sdk(0x084),   sdk(0x088),   sdk(0x0CC)}},
    {0x9404, {sdk(0x0D0),   sdk(0x0D4),   sdk(0x0F0),   sdk(0x0F4),   none,         none,         none,         none}},
    {0x9405, {sdk(0x11C),   sdk(0x120),   sdk(0x124),   sdk(0x128),   sdk(0x12C),   sdk(0x130),   sdk(0x134),   sdk(0x138)}},
    {0x9406, {sdk(0x150),   sdk(0x154),   sdk(0x158),   sdk(0x15C),   sdk(0x160),   sdk(0x164),   sdk(0x168),   sdk(0x16C)}},
    {0x9407, {sdk(0x178),   none,         sdk(0x180),   none,         sdk(0x188),   none,         sdk(0x190),   none}},
    {0x9408, {sdk(0x17C),   sdk(0x184),   sdk(0x18C),   none,         none,         none,         none,         none}},
    {0x9409, {sdk(0x1B4),   sdk(0x1CC),   sdk(0x1DC),   sdk(0x208),   sdk(0x20C),   sdk(0x220),   sdk(0x238),   none}},
    {0x940A, {sdk(0x248),   sdk(0x24C),   sdk(0x250),   sdk(0x25C),   sdk(0x260),   sdk(0x264),   sdk(0x268),   sdk(0x26C)}},
    {0x940B, {sdk(0x270),   sdk(0x274),   sdk(0x280),   none,         sdk(0x284),   none,         sdk(0x288),   sdk(0x28C)}},
    {0x940C, {sdk(0x294),   sdk(0x298),   sdk(0x2D4),   sdk(0x2D8),   sdk(0x314),   sdk(0x320),   sdk(0x33C),   sdk(0x348)}},
    {0x940D, {sdk(0x364),   sdk(0x370),   none,         none,         none,         none,         none,         none}},
    {0x940E, {sdk(0x510),   sdk(0x514),   sdk(0x518),   sdk(0x52C),   sdk(0x530),   sdk(0x534),   sdk(0x544),   sdk(0x550)}},
    {0x940F, {sdk(0x554),   sdk(0x558),   sdk(0x55C),   sdk(0x560),   sdk(0x564),   sdk(0x568),   H(0x5CC),     H(0x5D0)}},
    {0x9410, {sdk(0x5BC),   sdk(0x5C0),   sdk(0x5C4),   sdk(0x5C8),   sdk(0x5E0),   sdk(0x5E4),   sdk(0x5E8),   sdk(0x5EC)}},
    {0x9411, {sdk(0x608),   sdk(0x614),   sdk(0x618),   sdk(0x61C),   sdk(0x620),   sdk(0x62C),   sdk(0x630),   sdk(0x634)}},
    {0x9412, {sdk(0x640),   sdk(0x644),   sdk(0x650),   none,         none,         none,         none,         none}},
    {0x9413, {sdk(0x66C),   sdk(0x670),   sdk(0x674),   sdk(0x678),   sdk(0x68C),   sdk(0x694),   sdk(0x698),   sdk(0x69C)}},
    {0x9414, {sdk(0x6A0),   sdk(0x6A4),   sdk(0x6D4),   sdk(0x6D8),   sdk(0x6DC),   sdk(0x6E4),   sdk(0x6F0),   sdk(0x6F4)}},
    {0x9415, {T(0x6F8),     none,         none,         sdk(0x6FC),   none,         none,         none,         none}},
    {0x9416, {sdk(0x7DC),   sdk(0x7E0),   sdk(0x7E4),   sdk(0x7E8),   sdk(0x7EC),   sdk(0x7F0),   none,         none}},
    {0x9417, {sdk(0x7F4),   sdk(0x804),   sdk(0x808),   sdk(0x80C),   sdk(0x810),   sdk(0x814),   sdk(0x818),   sdk(0x81C)}},
    {0x9418, {sdk(0x968),   sdk(0x96C),   sdk(0x970),   sdk(0x974),   sdk(0x978),   sdk(0x97C),   sdk(0x980),   sdk(0x984)}},
    {0x9419, {sdk(0x988),   sdk(0x98C),   sdk(0x990),   sdk(0xA90),   none,         none,         none,         none}},
    {0x941A, {sdk(0xB14),   none,         sdk(0xB18),   none,         sdk(0xB28),   none,         sdk(0xB2C),   none}},
    {0x941B, {sdk(0xB30),   sdk(0xB34),   none,         sdk(0xB38),   none,         none,         none,         none}},
    {0x941C, {sdk(0xB40),   sdk(0xB44),   sdk(0xB50),   sdk(0xB54),   sdk(0xB58),   sdk(0xB5C),   none,         none}},
    {0x941D, {sdk(0xBBC),   sdk(0xBC0),   sdk(0xBC4),   sdk(0xBC8),   sdk(0xBCC),   sdk(0xBD0),   none,         none}},
    {0x941E, {sdk(0xBE4),   sdk(0xBE8),   sdk(0xBEC),   sdk(0xBF0),   sdk(0xBF4),   sdk(0xBF8),   sdk(0xC00),   sdk(0xC08)}},
    {0x941F, {sdk(0xC10),   none,         none,         none,         none,         none,         none,         none}},
    {0x9420, {sdk(0xC20),   sdk(0xC24),   sdk(0xC28),   sdk(0xC2C),   sdk(0xC30),   sdk(0xC34),   sdk(0xC38),   sdk(0xC3C)}},
    {0x9421, {sdk(0xC40),   sdk(0xC44),   sdk(0xC48),   sdk(0xC4C),   sdk(0xC50),   sdk(0xC54),   sdk(0xC58),   sdk(0xC5C)}},
    {0x9422, {sdk(0xC60),   sdk(0xC68),   sdk(0xC7C),   none,         none,         none,         none,         none}},
    {0x9423, {sdk(0xC8C),   sdk(0xC90),   sdk(0xCA0),   sdk(0xCA8),   sdk(0xCAC),   sdk(0xCB0),   sdk(0xCB4),   sdk(0xCB8)}},
    {0x9424, {sdk(0xCBC),   sdk(0xCC0),   sdk(0xCC4),   sdk(0xCD4),   sdk(0xCD8),   sdk(0xCDC),   sdk(0xCE0),   sdk(0xCE4)}},
    {0x9425, {sdk(0xCE8),   sdk(0xCEC),   sdk(0xCF0),   sdk(0xCF4),   sdk(0xCF8),   sdk(0xCFC),   sdk(0xD00),   sdk(0xD04)}},
    {0x9426, {sdk(0xD08),   sdk(0xD0C),   sdk(0xD10),   none,         none,         none,         none,         none}},
    {0x9427, {sdk2(0x1A48), sdk2(0x1A4C), sdk2(0x1A50), sdk2(0x1A54), sdk2(0x1A58), sdk2(0x1A5C), sdk2(0x1A60), sdk2(0x1A64)}},
    {0x9429, {T(0x708),     none,         none,         sdk(0x704),   none,         none,         none,         none}},
    {0x942A, {sdk(0x690),   sdk(0x194),   none,         none,         none,         none,         none,         none}},
    {0x947D, {sdk(0x390),   sdk(0x394),   sdk(0x398),   sdk(0x39C),   sdk(0x3A0),   sdk(0x3A4),   sdk(0x3A8),   none}},
    {0x947E, {sdk(0x3AC),   sdk(0x3B0),   sdk(0x3B4),   sdk(0x3B8),   sdk(0x3BC),   sdk(0x3C0),   sdk(0x3C4),   none}},
    {0x947F, {sdk(0x3C8),   sdk(0x3CC),   sdk(0x3D0),   sdk(0x3D4),   sdk(0x3D8),   sdk(0x3DC),   none,         none}},
    {0x948E, {none,         N(0x1F4),     sdk(0x2B4),   sdk(0x2F4),   sdk(0x1B8),   sdk(0xEE4),   sdk(0xEE8),   sdk(0xEEC)}},
    {0x948F, {sdk(0x9B4),   none,         none,         none,         sdk(0x9F0),   none,         none,         none}},
    {0x94BE, {sdk(0x948),   sdk(0x94C),   sdk(0x950),   sdk(0x954),   sdk(0x958),   sdk(0x95C),   none,         none}},
};
// clang-format on

static_assert(std::size(INDICATOR_ROWS) == INDICATOR_OFFSETS_737);
static_assert(countCells(INDICATOR_ROWS, [](CellKind k) { return k != CellKind::None; }) == 274);
static_assert(countCells(INDICATOR_ROWS, [](CellKind k) { return k == CellKind::Sdk2; }) == 8);
static_assert(cellsInside(INDICATOR_ROWS, Sdk737Snapshot::size, Sdk737Snapshot2::size));
static_assert(cellsDistinct(INDICATOR_ROWS));

} // namespace

void packIndicators737() {
    packIndicatorRows<INDICATOR_ROWS>(sdk737Snapshot, sdk737Snapshot2, indicators737.values);
}

void publishIndicators737() {
    publishIndicatorRows<INDICATOR_ROWS>(indicators737.values, indicators737.shadows);
}

void invalidateIndicatorShadows737() {
    invalidateShadows(indicators737.shadows, INDICATOR_OFFSETS_737);
}
