/*
 * Wraps the offsetmap table parser so that its complaints become gtest failures. bitTableRows()
 * builds on tableRows(), whose rows have the asked number of cells, so its fixed indices 0 to 8
 * stay in range. The failures are not fatal: callers go on with the good rows.
 */
#include "documented_table.h"

#include <gtest/gtest.h>

namespace testsupport {

std::vector<TableRow> tableRows(const char* text, std::size_t columns,
                                const std::string& rowStart) {
    offsetmap::TableRows table = offsetmap::tableRows(text, columns, rowStart);
    for (const std::string& line : table.badLines)
        ADD_FAILURE() << "a row without " << columns << " cells: " << line;
    return std::move(table.rows);
}

std::vector<BitRow> bitTableRows(const char* text, BitCellReader readCell,
                                 const std::string& rowStart) {
    std::vector<BitRow> rows;
    for (const TableRow& cells : tableRows(text, 9, rowStart)) {
        BitRow row{};
        row.offset = hexAfter(cells[0], "0x");
        for (int bit = 0; bit < 8; ++bit)
            row.bits[bit] = readCell(cells[1 + bit]);
        rows.push_back(row);
    }
    return rows;
}

std::uint32_t hexAfter(const std::string& text, const std::string& prefix) {
    const auto at = text.find(prefix);
    EXPECT_NE(at, std::string::npos) << "no " << prefix << " in " << text;
    // EXPECT_NE only records the failure, so this return keeps npos out of the addition below.
    if (at == std::string::npos) return 0;
    return hexAt(text, at + prefix.size());
}

} // namespace testsupport
