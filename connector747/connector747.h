// connector747: the worker thread of the 747 (alpha) mode. Same shape as connector737,
// with its own areas, a smaller offset map and commands sent as WM_COPYDATA.
#pragma once

#include "platform/os.h"

#include <cstdint>

void setReportWindow747(os::Window window);

// Thread entry; returns 0 when the loop ends. The argument is ignored.
std::uint32_t connector747Main(void* object);

// Exit-time clean-up; runs before exitCleanup737().
void exitCleanup747();
