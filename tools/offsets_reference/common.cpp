// What the builders of both modes share: the field names, the indicator bits, the command
// offset's common rules and the check of the whole block.
#include "tools/offsets_reference/reference.h"

#include "connector/command_offset.h"
#include "connector/status.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace reference {

// The digits are a minimum width: 5 with three digits gives 0x005, while a wider value is printed
// whole.
std::string hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// Whole numbers are printed without exponent or decimals, since %g keeps six significant digits
// and would turn 1234567 into 1.23457e+06. Below 1e15 a double still holds each whole number
// exactly. A fraction such as 0.25 goes through %g.
std::string number(double value) {
    char text[32];
    if (std::trunc(value) == value && std::fabs(value) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// ---- field names ------------------------------------------------------------------------

void FieldNames::add(bool second, std::uint32_t field, std::string role) {
    // Nothing is merged here: a field shown in several places gets one role for each, and name()
    // joins them.
    roles_.push_back({second, field, std::move(role)});
}

std::string FieldNames::position(bool second, std::uint32_t field) const {
    return prefixes_[second ? 1 : 0] + "+" + hex(field, 3);
}

// Leaves out the role whose text equals `except`, so that a line does not refer to itself. A field
// with the roles "bit 0 of 0x9410" and "bit 3 of 0x9412", asked for with the first as `except`,
// gets only the second in its brackets. With no role left the bare position is returned.
std::string FieldNames::name(bool second, std::uint32_t field, const std::string& except) const {
    std::string roles;
    for (const Role& role : roles_) {
        if (role.second != second || role.field != field || role.text == except) continue;
        roles += (roles.empty() ? "" : "; ") + role.text;
    }
    const std::string place = position(second, field);
    return roles.empty() ? place : place + " (" + roles + ")";
}

// ---- indicator bytes --------------------------------------------------------------------

namespace {

std::string bits(int first, int last) {
    return first == last ? "bit " + std::to_string(first)
                         : "bits " + std::to_string(first) + "-" + std::to_string(last);
}

// addIndicatorRoles stores this text and addIndicatorLines passes it to name() as `except`. The
// two are compared as strings, so both must get it from here, with the same offset, cell and bit.
std::string cellRole(std::uint32_t offset, const IndicatorCell& cell, int bit) {
    // A three-state cell lights one of three bits from its own up.
    const int last = cell.kind == CellKind::Tristate ? bit + 2 : bit;
    return bits(bit, last) + " of " + hex(offset);
}

// What a plain field shows in bits first..last, the bits above it having no field of their
// own: its value, weighted from its bit up.
std::string plainMeaning(int first, int last) {
    const int width = last - first + 1;
    if (width == 1) return "lit when the field is 1";
    // The largest value that fits the width: bits 2-4 are three wide, so (1 << 3) - 1 gives 7.
    const std::string top = std::to_string((1 << width) - 1);
    if (width == 8) return "the field's value, its low 8 bits: the whole byte";
    if (width == 4 && (first == 0 || first == 4))
        return "the field's value 0.." + top + ", in the " + (first == 0 ? "low" : "high") +
               " four bits";
    if (width == 2)
        return "the field's value 0..3: 1 lights bit " + std::to_string(first) + ", 2 lights bit " +
               std::to_string(last) + ", 3 both";
    return "the field's value 0.." + top + " from bit " + std::to_string(first) +
           " up: 1 lights bit " + std::to_string(first);
}

bool holdsField(CellKind kind) {
    return kind != CellKind::None;
}

// The two ways a field is halved, which part ways below 0: a shift rounds down and keeps
// only 7 bits, a division rounds toward zero.
std::int32_t halved(CellKind kind, std::int32_t field) {
    // For -1 the shift gives -1, masked to 127, while the division gives 0. For -3 it is -2,
    // masked to 126, against -1.
    if (kind == CellKind::HalfShift) return (field >> 1) & 0x7F;
    return field / 2;
}

// What a halved field at `bit` gives, with a few values worked out on a byte whose other
// fields are 0.
std::string halvedMeaning(CellKind kind, int bit) {
    std::string meaning = "lit when the field is 2 or 3: ";
    if (kind == CellKind::HalfShift)
        meaning += "the field shifted right by one bit, its sign kept, and of that the low 7 "
                   "bits ((f >> 1) & 0x7F), times the bit's weight";
    else
        meaning += "the field divided by 2, truncated toward zero (-3 gives -1), times the "
                   "bit's weight; a negative half borrows from the bits above";
    meaning += ". With the byte's other fields 0:";
    const std::int32_t examples[] = {4, -1, -2};
    for (std::size_t i = 0; i < std::size(examples); ++i) {
        // The half is made unsigned before it is shifted to its place, and the mask keeps the one
        // byte. At bit 1, field -2 reads 0xFE either way, but -1 reads 0xFE for the shift and 0x00
        // for the division.
        const std::uint32_t byte =
            (static_cast<std::uint32_t>(halved(kind, examples[i])) << bit) & 0xFFu;
        meaning += (i == 0 ? " " : ", ") + std::to_string(examples[i]) + " reads " + hex(byte, 2);
    }
    return meaning;
}

} // namespace

// Has to run before addIndicatorLines is given the same names; otherwise a field shown in two
// places would not mention the other one.
void addIndicatorRoles(FieldNames& names, const IndicatorRow* rows, std::size_t count) {
    for (std::size_t r = 0; r < count; ++r)
        for (int bit = 0; bit < 8; ++bit) {
            const IndicatorCell& cell = rows[r].bits[bit];
            if (holdsField(cell.kind))
                names.add(cell.kind == CellKind::Sdk2, cell.field,
                          cellRole(rows[r].offset, cell, bit));
        }
}

// Each row gives one Block line, which claims the byte for finishBlock, and then Bits lines that
// run from bit 0 to bit 7 without a gap.
void addIndicatorLines(Mode& mode, const IndicatorRow* rows, std::size_t count,
                       const FieldNames& names) {
    for (std::size_t r = 0; r < count; ++r) {
        const IndicatorRow& row = rows[r];
        int fields = 0;
        for (const IndicatorCell& cell : row.bits)
            fields += holdsField(cell.kind) ? 1 : 0;
        mode.lines.push_back({Table::Block, row.offset, 1, Direction::Out, "bits", "", "",
                              "indicator byte of " + std::to_string(fields) +
                                  (fields == 1 ? " field" : " fields") + " (see " + mode.name +
                                  " indicator bytes)"});

        auto bitLine = [&](int first, int last, std::string source, std::string meaning) {
            mode.lines.push_back({Table::Bits, row.offset, 1, Direction::Out, "bits",
                                  bits(first, last), std::move(source), std::move(meaning)});
        };
        int bit = 0;
        // Each case moves `bit` past what its line covers. With plain fields at bits 0 and 3 and
        // nothing else, the lines are bits 0-2 and bits 3-7.
        while (bit < 8) {
            const IndicatorCell& cell = row.bits[bit];
            const std::string source = cell.kind == CellKind::None
                                           ? std::string()
                                           : names.name(cell.kind == CellKind::Sdk2, cell.field,
                                                        cellRole(row.offset, cell, bit));
            // The bits above `bit` up to the next field's.
            int free = bit;
            while (free + 1 < 8 && !holdsField(row.bits[free + 1].kind))
                ++free;
            switch (cell.kind) {
            case CellKind::None:
                // Reached only at the bottom of a byte or after a cell of fixed width, since a
                // plain field takes the empty bits above it into its own line.
                bitLine(bit, free, source, "no field: 0");
                bit = free + 1;
                break;
            case CellKind::Sdk:
            case CellKind::Sdk2:
                bitLine(bit, free, source, plainMeaning(bit, free));
                bit = free + 1;
                break;
            case CellKind::Tristate:
                // Needs two empty bits above its own. As `free` never passes 7, this also catches
                // a three-state cell that starts at bit 6 or 7. The return drops the remaining
                // rows, which does no harm to the output: main prints no reference once a problem
                // is recorded.
                if (free < bit + 2) {
                    mode.problems.push_back("the three-state field at " +
                                            cellRole(row.offset, cell, bit) +
                                            " shares its bits with another field");
                    return;
                }
                for (int state = 1; state <= 3; ++state)
                    bitLine(bit + state - 1, bit + state - 1, source,
                            "lit when the field is " + std::to_string(state) +
                                " (a three-state field: one of " + bits(bit, bit + 2) +
                                " for 1, 2 or 3; 0 or any other value lights none)");
                // Empty bits above the third are not part of this field; the next round gives them
                // their own "no field" line.
                bit += 3;
                break;
            case CellKind::HalfShift:
            case CellKind::HalfQuotient:
                bitLine(bit, bit, source, halvedMeaning(cell.kind, bit));
                ++bit;
                break;
            case CellKind::NotTen:
                bitLine(bit, bit, source, "lit when the field is anything but 10");
                ++bit;
                break;
            }
        }
    }
}

// ---- the command offset -----------------------------------------------------------------

void addCommandLines(Mode& mode, std::uint32_t offset, const std::string& how) {
    const std::string idle = number(COMMAND_IDLE);
    // The cast keeps the 16-bit pattern that stands in the offset: -1 becomes 0xFFFF, where a
    // direct conversion to 32 bits would give 0xFFFFFFFF.
    const std::string idleBytes = hex(static_cast<std::uint16_t>(COMMAND_IDLE));
    // The Commands lines below depend on this Block line: finishBlock reports details at an offset
    // that no Block line covers.
    mode.lines.push_back({Table::Block, offset, 2, Direction::In, "S16", "", "",
                          "command number: " + how + ", then writes " + idle + " back (see " +
                              mode.name + " command offset)"});
    mode.lines.push_back(
        {Table::Commands, offset, 2, Direction::In, "S16", "command -32768..-1", "",
         "idle: nothing is sent and nothing written back. Velmora writes " + idle + " (" +
             idleBytes + ") after every command it has handled; 0x8000..0xFFFF are negative"});
    mode.lines.push_back(
        {Table::Commands, offset, 2, Direction::In, "S16", "command 0", "",
         "a command like any other. FSUIPC holds 0 here until something writes the offset, so "
         "the first pass that finds a freshly started FSUIPC (as a rule the first pass after "
         "Velmora starts) sends command 0 once and sets the offset to " +
             idle});
}

// ---- the whole block --------------------------------------------------------------------

void finishBlock(Mode& mode) {
    constexpr std::uint32_t FIRST = 0x9400, BYTES = 0x100;
    // Holds, for each byte of the block, the Block line that covers it. The pointers lead into
    // mode.lines, so that vector must not grow while they are in use. This is why the free lines
    // are gathered apart and inserted at the end, and why finishBlock belongs after the last line
    // has been added.
    std::vector<const Line*> owner(BYTES, nullptr);
    for (const Line& line : mode.lines) {
        // A '|' would end the cell early in a Markdown table.
        for (const std::string* text : {&line.type, &line.item, &line.source, &line.meaning})
            if (text->find('|') != std::string::npos)
                mode.problems.push_back(hex(line.offset) + ": a '|' in \"" + *text + "\"");
        if (line.table != Table::Block) continue;
        for (std::uint32_t at = line.offset; at < line.offset + line.size; ++at) {
            if (at < FIRST || at >= FIRST + BYTES) {
                mode.problems.push_back(hex(line.offset) + " reaches past the block");
                // One report is enough for a line that leaves the block; its remaining bytes are
                // not looked at.
                break;
            }
            if (owner[at - FIRST] != nullptr) {
                mode.problems.push_back(hex(at) + " is covered by both " +
                                        hex(owner[at - FIRST]->offset) + " and " +
                                        hex(line.offset));
                // The earlier line stays the owner, so each byte of an overlap is reported against
                // the line that came first.
                continue;
            }
            owner[at - FIRST] = &line;
        }
    }
    for (const Line& line : mode.lines)
        if (line.table != Table::Block && line.offset - FIRST < BYTES &&
            owner[line.offset - FIRST] == nullptr)
            mode.problems.push_back(hex(line.offset) + " has details but no line of its own");

    std::vector<Line> free;
    for (std::uint32_t at = 0; at < BYTES;) {
        if (owner[at] != nullptr) {
            ++at;
            continue;
        }
        std::uint32_t end = at;
        // Joins neighbouring free bytes into one line. If only bytes 2 and 3 are free, `at` is 2
        // and `end` stops at 4, which gives offset 0x9402 with size 2 and "0x9402..0x9403" in the
        // list.
        while (end < BYTES && owner[end] == nullptr)
            ++end;
        free.push_back({Table::Block, FIRST + at, end - at, Direction::Free, "", "", "",
                        "free: Velmora neither reads nor writes " +
                            std::string(end - at == 1 ? "it" : "them") + " in " + mode.name +
                            " mode"});
        at = end;
    }
    std::string list;
    for (const Line& line : free)
        list += (list.empty() ? "" : ", ") + hex(line.offset) +
                (line.size == 1 ? "" : ".." + hex(line.offset + line.size - 1));
    mode.sections.push_back({mode.name + " free bytes",
                             "Velmora neither reads nor writes these bytes in " + mode.name +
                                 " mode: " + (list.empty() ? "none" : list) + ".",
                             std::nullopt});
    mode.lines.insert(mode.lines.end(), free.begin(), free.end());
    // The sort must be stable: the details of one offset compare equal and keep the order in which
    // they were added, such as bits from low to high. The Block line goes ahead of them.
    std::stable_sort(mode.lines.begin(), mode.lines.end(), [](const Line& a, const Line& b) {
        if (a.offset != b.offset) return a.offset < b.offset;
        return a.table == Table::Block && b.table != Table::Block;
    });
}

} // namespace reference
