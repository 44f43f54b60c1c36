#include "documented_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace testsupport {

std::vector<TableRow> tableRows(const char* text, std::size_t columns,
                                const std::string& rowStart) {
    std::vector<TableRow> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (trim(line).empty() || line.rfind(rowStart, 0) != 0) continue;
        TableRow cells;
        std::istringstream split(line[0] == '|' ? line.substr(1) : line);
        for (std::string cell; std::getline(split, cell, '|');)
            cells.push_back(trim(cell));
        EXPECT_EQ(cells.size(), columns) << line;
        if (cells.size() == columns) rows.push_back(std::move(cells));
    }
    return rows;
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

std::string trim(const std::string& text) {
    const auto begin = text.find_first_not_of(' ');
    const auto end = text.find_last_not_of(' ');
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

std::uint32_t hexAfter(const std::string& text, const std::string& prefix) {
    const auto at = text.find(prefix);
    EXPECT_NE(at, std::string::npos) << "no " << prefix << " in " << text;
    if (at == std::string::npos) return 0;
    return hexAt(text, at + prefix.size());
}

std::uint32_t hexAt(const std::string& text, std::size_t position) {
    if (position >= text.size()) return 0;
    return static_cast<std::uint32_t>(std::strtoul(text.c_str() + position, nullptr, 16));
}

} // namespace testsupport
