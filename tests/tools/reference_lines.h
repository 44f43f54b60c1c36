// What the tests of the offset reference share: the reference of both modes, built once, and
// a line of it found by its place.
#pragma once

#include "tools/offsets_reference/reference.h"

#include <cstdint>
#include <string>
#include <vector>

namespace referencetest {

inline const std::vector<reference::Mode>& modes() {
    static const std::vector<reference::Mode> all = {reference::reference737(),
                                                     reference::reference747()};
    return all;
}
inline const reference::Mode& mode737() {
    return modes()[0];
}
inline const reference::Mode& mode747() {
    return modes()[1];
}

// The line of `table` at `offset` with `item` ("bit 6", "command 637", "" for the whole
// offset); null when there is none.
inline const reference::Line* find(const reference::Mode& mode, reference::Table table,
                                   std::uint32_t offset, const std::string& item) {
    for (const reference::Line& line : mode.lines)
        if (line.table == table && line.offset == offset && line.item == item) return &line;
    return nullptr;
}

} // namespace referencetest
