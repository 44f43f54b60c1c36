/*
 * Cuts text tables into trimmed cells, with tableRows using trim on lines and cells, and reads
 * hexadecimal numbers out of text with hexAt.
 */
#include "simulator/offset_map/documented_map.h"

#include <cstdlib>
#include <sstream>

namespace offsetmap {

TableRows tableRows(const char* text, std::size_t columns, const std::string& rowStart) {
    TableRows table;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (trim(line).empty() || line.rfind(rowStart, 0) != 0) {
            continue;
        }
        TableRow cells;
        std::istringstream split(line[0] == '|' ? line.substr(1) : line);
        // No empty cell follows a closing '|', so "| a | b |" gives two cells.
        for (std::string cell; std::getline(split, cell, '|');) {
            cells.push_back(trim(cell));
        }
        if (cells.size() == columns) {
            table.rows.push_back(std::move(cells));
        } else {
            table.badLines.push_back(line);
        }
    }
    return table;
}

std::string trim(const std::string& text) {
    const auto begin = text.find_first_not_of(' ');
    const auto end = text.find_last_not_of(' ');
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

std::uint32_t hexAt(const std::string& text, std::size_t position) {
    if (position >= text.size()) {
        return 0;
    }
    // Takes an 0x prefix and stops at the first character that is no hex digit: position 4 of
    // "SDK+0x018 .." gives 0x18.
    return static_cast<std::uint32_t>(std::strtoul(text.c_str() + position, nullptr, 16));
}

} // namespace offsetmap
