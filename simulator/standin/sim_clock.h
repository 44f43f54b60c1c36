// The stand-in's microsecond clock, shared by its processes and the programs that watch it:
// the performance counter (on Wine the system's monotonic clock), the same in every process,
// so a time taken by the stand-in and one taken by a test program can be compared.
#pragma once

#include <windows.h>

#include <cstdint>

namespace sim {

inline std::uint64_t clockUs() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
    const auto perSecond = static_cast<std::uint64_t>(frequency.QuadPart);
    // In two parts, so that a counter of many days cannot overflow the product.
    return ticks / perSecond * 1000000 + ticks % perSecond * 1000000 / perSecond;
}

} // namespace sim
