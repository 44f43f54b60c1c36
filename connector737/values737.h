// The 737 value offsets: switch positions and other values of the SDK area, one row of
// map737::VALUE_ROWS each, written as 1 or 2 bytes under publishIfChanged.
#pragma once

#include "connector/publication.h"
#include "connector737/values737_tables.h"

#include <cstddef>
#include <iterator>

constexpr std::size_t VALUE_ROWS_737 = std::size(map737::VALUE_ROWS);

struct Values737State {
    // One shadow per row, of the source's own type; rows of the other type leave theirs unused.
    ShadowS32 s32Shadows[VALUE_ROWS_737] = {};
    ShadowF64 f64Shadows[VALUE_ROWS_737] = {};
};

void publishValues737();
void invalidateValueShadows737();
