// Indicator bytes, as both connectors build them: each output offset is one row of eight bit
// cells; a cell names an S32 field of one of the two SDK snapshots (or nothing) and how the
// field enters the sum. A row's value is the sum of its cells' terms times their bit weights
// (bit k has weight 2^k), in wrapping 32-bit arithmetic; the published byte is its low 8 bits.
//
// The tables are constexpr data in each connector; the rows are expanded at compile time
// into straight-line code over fixed field offsets, so a pass costs only the loads and the
// arithmetic.
#pragma once

#include "connector/publication.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

enum class CellKind : std::uint8_t {
    None,         // nothing; the bit is 0 unless a lower term carries into it
    Sdk,          // the field of the first snapshot, times the bit's weight
    Sdk2,         // the field of the second snapshot, times the bit's weight
    Tristate,     // T(f): 1, 2 or 4 for f = 1, 2, 3, else 0 (covers bits 0..2 from bit 0)
    HalfShift,    // H(f): (f >> 1) & 0x7F, arithmetic shift, times the bit's weight
    NotTen,       // N(f): 1 when f differs from 10, times the bit's weight
    HalfQuotient, // D(f): f / 2 truncated toward zero, times the bit's weight
};

struct IndicatorCell {
    CellKind kind;
    std::uint16_t field; // byte offset into the snapshot the kind names
};

struct IndicatorRow {
    std::uint32_t offset;
    IndicatorCell bits[8];
};

// The cell makers the tables are written with.
namespace indicator_cells {
constexpr IndicatorCell none{CellKind::None, 0};
constexpr IndicatorCell sdk(std::uint16_t field) {
    return {CellKind::Sdk, field};
}
constexpr IndicatorCell sdk2(std::uint16_t field) {
    return {CellKind::Sdk2, field};
}
constexpr IndicatorCell T(std::uint16_t field) {
    return {CellKind::Tristate, field};
}
constexpr IndicatorCell H(std::uint16_t field) {
    return {CellKind::HalfShift, field};
}
constexpr IndicatorCell N(std::uint16_t field) {
    return {CellKind::NotTen, field};
}
constexpr IndicatorCell D(std::uint16_t field) {
    return {CellKind::HalfQuotient, field};
}
} // namespace indicator_cells

// ---- checks of a table, for static_asserts ----------------------------------------------

template <std::size_t Rows>
constexpr int countCells(const IndicatorRow (&rows)[Rows], bool (*matches)(CellKind)) {
    int count = 0;
    for (const IndicatorRow& row : rows)
        for (const IndicatorCell& cell : row.bits)
            if (matches(cell.kind)) ++count;
    return count;
}

template <std::size_t Rows>
constexpr bool cellsInside(const IndicatorRow (&rows)[Rows], std::uint32_t size,
                           std::uint32_t size2) {
    for (const IndicatorRow& row : rows)
        for (const IndicatorCell& cell : row.bits)
            if (cell.field + 4u > (cell.kind == CellKind::Sdk2 ? size2 : size)) return false;
    return true;
}

// Each row's offset above the one before: rows in offset order, no offset twice.
template <std::size_t Rows> constexpr bool offsetsAscend(const IndicatorRow (&rows)[Rows]) {
    for (std::size_t i = 1; i < Rows; ++i)
        if (rows[i].offset <= rows[i - 1].offset) return false;
    return true;
}

// No field feeds two cells: a row typed twice or a cell copied into a neighbour fails this.
template <std::size_t Rows> constexpr bool cellsDistinct(const IndicatorRow (&rows)[Rows]) {
    for (std::size_t a = 0; a < Rows * 8; ++a)
        for (std::size_t b = a + 1; b < Rows * 8; ++b) {
            const IndicatorCell& x = rows[a / 8].bits[a % 8];
            const IndicatorCell& y = rows[b / 8].bits[b % 8];
            const bool sameArea = (x.kind == CellKind::Sdk2) == (y.kind == CellKind::Sdk2);
            if (x.kind != CellKind::None && y.kind != CellKind::None && sameArea &&
                x.field == y.field)
                return false;
        }
    return true;
}

// ---- packing and publishing -------------------------------------------------------------

// The term of one cell before its bit weight is applied, as an unsigned 32-bit value so
// that the weighted sum wraps without undefined behaviour.
template <IndicatorCell Cell, typename Snapshot, typename Snapshot2>
std::uint32_t cellTerm(const Snapshot& snapshot, const Snapshot2& snapshot2) {
    if constexpr (Cell.kind == CellKind::None) {
        return 0;
    } else if constexpr (Cell.kind == CellKind::Sdk2) {
        return static_cast<std::uint32_t>(snapshot2.s32(Cell.field));
    } else {
        const std::int32_t f = snapshot.s32(Cell.field);
        if constexpr (Cell.kind == CellKind::Sdk) {
            return static_cast<std::uint32_t>(f);
        } else if constexpr (Cell.kind == CellKind::Tristate) {
            // 1, 2 or 4 for f = 1, 2, 3: one unsigned range test and a shift, no branches.
            const std::uint32_t position = static_cast<std::uint32_t>(f) - 1u;
            return position < 3u ? 1u << position : 0u;
        } else if constexpr (Cell.kind == CellKind::HalfShift) {
            return static_cast<std::uint32_t>(f >> 1) & 0x7Fu; // >> is arithmetic in C++20
        } else if constexpr (Cell.kind == CellKind::NotTen) {
            return f != 10 ? 1u : 0u;
        } else {
            static_assert(Cell.kind == CellKind::HalfQuotient, "a cell kind without a term");
            return static_cast<std::uint32_t>(f / 2); // -3 gives -1; INT32_MIN / 2 is defined
        }
    }
}

template <const auto& Rows, std::size_t Row, typename Snapshot, typename Snapshot2,
          std::size_t... Bit>
std::uint32_t packIndicatorRow(const Snapshot& snapshot, const Snapshot2& snapshot2,
                               std::index_sequence<Bit...>) {
    // Horner's rule from bit 7 down: the same sum modulo 2^32, one doubling per bit.
    std::uint32_t sum = 0;
    ((sum = sum * 2u + cellTerm<Rows[Row].bits[7 - Bit]>(snapshot, snapshot2)), ...);
    return sum;
}

// values[i] = the sum of row i, for every row of the table.
template <const auto& Rows, typename Snapshot, typename Snapshot2>
void packIndicatorRows(const Snapshot& snapshot, const Snapshot2& snapshot2, std::int32_t* values) {
    [&]<std::size_t... Row>(std::index_sequence<Row...>) {
        // The conversion back to S32 is modular since C++20.
        ((values[Row] = static_cast<std::int32_t>(
              packIndicatorRow<Rows, Row>(snapshot, snapshot2, std::make_index_sequence<8>{}))),
         ...);
    }
    (std::make_index_sequence<std::size(Rows)>{});
}

// Offers the low byte of each row's value under publishIfChanged, in table order.
template <const auto& Rows>
void publishIndicatorRows(const std::int32_t* values, ShadowS32* shadows) {
    for (std::size_t i = 0; i < std::size(Rows); ++i)
        publishIfChanged(Rows[i].offset, 1, values[i], shadows[i]);
}
