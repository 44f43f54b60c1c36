// A counter of every operator new of the process. Linked into a test program (as an object
// library, so that the linker cannot leave its replacement operators out), it serves every
// allocation of that program; it counts only while switched on.
#pragma once

#include <cstdint>

namespace allocations {

// Counts from zero on.
void startCounting();
// Stops counting; the allocations counted since startCounting().
std::uint64_t stopCounting();

// Switches counting on or off, keeping the count.
void setCounting(bool on);
std::uint64_t counted();

// Counting off for its lifetime (work that is not the program's), then as it was before.
class PauseCounting {
  public:
    PauseCounting();
    ~PauseCounting();
    PauseCounting(const PauseCounting&) = delete;
    PauseCounting& operator=(const PauseCounting&) = delete;

  private:
    bool was_;
};

} // namespace allocations
