// The 737 value offsets: 67 switch positions and other values of the SDK area, each
// written as 1 or 2 bytes under publishIfChanged.
#pragma once

#include "connector/publication.h"

constexpr int VALUE_ROWS_737 = 67;

struct Values737State {
    // One shadow per row, of the source's own type; rows of the other type leave theirs unused.
    ShadowS32 s32Shadows[VALUE_ROWS_737] = {};
    ShadowF64 f64Shadows[VALUE_ROWS_737] = {};
};
extern Values737State values737;

void publishValues737();
void invalidateValueShadows737();
