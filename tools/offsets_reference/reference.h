// The offset reference: what every offset of the block 0x9400..0x94FF holds in each mode,
// built from the program's own tables (the connectors' *_tables.h) and printed as markdown
// (docs/offsets.md) and as CSV (docs/offsets.csv). Both forms print the same lines, so they
// say the same; prose that explains a rule sits in the builders, next to what it explains.
#pragma once

#include "connector/indicator_table.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace reference {

enum class Direction { Out, In, Free };

// The markdown table a line stands in: the block (one line per offset or free range), the
// bits of the indicator bytes, or the rules of the command offset.
enum class Table { Block, Bits, Commands };

struct Line {
    Table table;
    std::uint32_t offset;
    std::uint32_t size; // bytes; for a free range, its length
    Direction direction;
    std::string type;
    std::string item; // the part of the offset ("bit 3", "command 1297"); empty: the whole
    std::string source;
    std::string meaning;
};

// A heading of a mode's chapter with its prose and, when `table` is set, the table of the
// lines of that kind under it.
struct Section {
    std::string title;
    std::string text;
    std::optional<Table> table;
};

struct Mode {
    std::string name; // "737", "747"
    std::string text; // the chapter's first paragraph
    std::vector<Section> sections;
    std::vector<Line> lines;
    // Faults found in the tables (two offsets sharing a byte, an input read but never
    // handled, ...): the reference is not printed while there are any.
    std::vector<std::string> problems;
};

Mode reference737();
Mode reference747();

// The whole markdown file, and the whole CSV file, of the modes in this order.
std::string markdown(const std::vector<Mode>& modes);
std::string csv(const std::vector<Mode>& modes);

// ---- what the builders of both modes share ----------------------------------------------

// "0x9400" for offsets (four digits), "0x018" for SDK fields (at least three).
std::string hex(std::uint32_t value, int digits = 4);
// A number as a person writes it: 100, -7900, 0.01.
std::string number(double value);

// The SDK fields of one mode and what the program knows each one to be: a field is named by
// its position in its area (SDK+0x1F4) and, where the tables give it another role (a digit
// of a display, a field that an encoder reads, a bit of an indicator byte), by that role.
class FieldNames {
  public:
    FieldNames(std::string sdkPrefix, std::string sdk2Prefix)
        : prefixes_{std::move(sdkPrefix), std::move(sdk2Prefix)} {}
    void add(bool second, std::uint32_t field, std::string role);
    // "SDK+0x1F4"
    std::string position(bool second, std::uint32_t field) const;
    // The position followed by the field's roles in brackets, leaving out `except` (the role
    // of the place where it is printed).
    std::string name(bool second, std::uint32_t field, const std::string& except = {}) const;

  private:
    struct Role {
        bool second;
        std::uint32_t field;
        std::string text;
    };
    std::string prefixes_[2];
    std::vector<Role> roles_;
};

// The roles that indicator cells give their fields ("bit 2 of 0x9422").
void addIndicatorRoles(FieldNames& names, const IndicatorRow* rows, std::size_t count);
// One block line per indicator byte, and its bit lines.
void addIndicatorLines(Mode& mode, const IndicatorRow* rows, std::size_t count,
                       const FieldNames& names);

// The lines of a command offset that the two modes share: the block line, and the rules for
// negative numbers and for 0.
void addCommandLines(Mode& mode, std::uint32_t offset, const std::string& how);

// Checks that no two lines cover the same byte of the block, adds a free line for every run
// of bytes that no line covers and a section that lists them, and sorts the lines by offset
// (block line first).
void finishBlock(Mode& mode);

} // namespace reference
