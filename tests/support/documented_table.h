// Tables transcribed as text (the offset map's in simulator/offset_map/documented_map.h, shared
// with the stand-in), one row a line with its cells between '|', read back into cells, so that the
// tests can check the program against the documented rows rather than against the program's
// own tables. A malformed row is a test failure here.
#pragma once

#include "simulator/offset_map/documented_map.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using offsetmap::TableRow;

// The rows of `text`: each line that begins with `rowStart` (every line that is not blank,
// when `rowStart` is empty), split at '|' into trimmed cells. A leading '|', as a Markdown
// table has it, opens the first cell. A row without exactly `columns` cells is a test failure
// and is left out.
std::vector<TableRow> tableRows(const char* text, std::size_t columns,
                                const std::string& rowStart = "");

// A table of indicator bits: an offset, then the source of each of bits 0 to 7.
struct BitCell {
    std::string text; // as documented, for messages
    char kind;        // what the source is; '-' for none, the rest as the table's reader says
    std::uint32_t field;
};
struct BitRow {
    std::uint32_t offset;
    BitCell bits[8];
};
using BitCellReader = BitCell (*)(const std::string& text);

// The rows of such a table: nine cells a row, the offset first; `readCell` reads the others.
std::vector<BitRow> bitTableRows(const char* text, BitCellReader readCell,
                                 const std::string& rowStart = "");

// `text` without its leading and trailing spaces.
using offsetmap::trim;

// The hexadecimal number right after the first `prefix` in `text`; when there is no
// `prefix`, a test failure and 0.
std::uint32_t hexAfter(const std::string& text, const std::string& prefix);

// The hexadecimal number that begins at `position` of `text` (0 past its end).
using offsetmap::hexAt;

} // namespace testsupport
