/*
 * Turns a 100 ms timer into a slow show on the aircraft's data areas. startDemo picks the plane
 * and zeroes the tick count; demoTick then counts calls, and on each tenth one hands the seconds
 * passed to play737 or play747, which derive the field values from that number alone. Each fifth
 * second it also writes a command word at 0x9400. Both entry points share one demo object without
 * a lock, so they belong on the same thread.
 */
#include "simulator/bench/demo.h"

#include "simulator/standin/aircraft.h"
#include "simulator/standin/fsuipc_peer.h"

#include <cstdint>
#include <cstring>
#include <iterator>

namespace sim {

namespace {

constexpr std::uint32_t COMMAND_OFFSET = 0x9400;
// Integer division: 10 at 100 ms. A tick above 1000 ms would make this 0, and demoTick takes a
// remainder by it.
constexpr unsigned TICKS_PER_SECOND = 1000 / DEMO_TICK_MS;
constexpr unsigned COMMAND_EVERY_SECONDS = 5;
// One past the digits 0 to 9, so a blank can't be mistaken for a digit.
constexpr std::int32_t DIGIT_BLANK = 10;

// Commands the demo's "hardware" writes into 0x9400, in turn.
constexpr std::int16_t COMMANDS_737[] = {1297, 1001, 636};
constexpr std::int16_t COMMANDS_747[] = {2001, 2002, 2003};

struct Demo {
    offsetmap::Plane plane = offsetmap::Plane::B737;
    unsigned ticks = 0;
};
Demo demo;

void setS32(std::uint32_t area, std::uint32_t offset, std::int32_t value) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    setField(area, offset, bytes, 4);
}

void setF64(std::uint32_t area, std::uint32_t offset, double value) {
    std::uint8_t bytes[8];
    std::memcpy(bytes, &value, 8);
    setField(area, offset, bytes, 8);
}

// A display of `count` digit fields from `first`, most significant first, showing `value`
// with its leading zeros blank.
void setDisplay(std::uint32_t first, unsigned count, unsigned value) {
    // Ends as the place value of the first field: 10000 for five digits.
    unsigned divisor = 1;
    for (unsigned i = 1; i < count; ++i) {
        divisor *= 10;
    }
    bool leading = true;
    for (unsigned i = 0; i < count; ++i, divisor /= 10) {
        const unsigned digit = (value / divisor) % 10;
        // With 185 in five fields, the divisors 10000 and 1000 give zeros that stay blank, then 1,
        // 8 and 5 follow. The test on divisor exempts the last field, so a value of 0 still shows
        // one 0.
        leading = leading && digit == 0 && divisor > 1;
        setS32(AREA_737, first + 4 * i, leading ? DIGIT_BLANK : static_cast<std::int32_t>(digit));
    }
}

void play737(unsigned second) {
    // 0x9402 bits 0..2 count in binary; one light of 0x9405 walks along its eight bits.
    setS32(AREA_737, 0x018, (second >> 0) & 1);
    setS32(AREA_737, 0x024, (second >> 1) & 1);
    setS32(AREA_737, 0x030, (second >> 2) & 1);
    for (unsigned bit = 0; bit < 8; ++bit) {
        setS32(AREA_737, 0x11C + 4 * bit, bit == second % 8 ? 1 : 0);
    }
    setDisplay(0x08C, 5, (second * 37) % 100000);                   // 0x9430
    setDisplay(0x1A8, 3, (second * 5) % 360);                       // 0x9434
    setDisplay(0x1E0, 5, 10000 + 100 * second);                     // 0x943A
    setS32(AREA_737, 0xFAC, static_cast<std::int32_t>(second % 3)); // 0x9472, a 3-way switch
    setF64(AREA_737, 0x008, 250.0 + second);                        // 0x9480
}

void play747(unsigned second) {
    // 0x9402 bits 0..5 count in binary; one light of 0x940E walks along its eight bits.
    constexpr std::uint32_t COUNTER[] = {0x0E0, 0x0E4, 0x0F8, 0x0FC, 0x104, 0x108};
    // These offsets have gaps, so they are listed rather than computed as in play737.
    constexpr std::uint32_t WALK[] = {0x684, 0x688, 0x68C, 0x694, 0x69C, 0x6A4, 0x6A8, 0x6AC};
    for (unsigned bit = 0; bit < 6; ++bit) {
        setS32(AREA_744, COUNTER[bit], (second >> bit) & 1);
    }
    for (unsigned bit = 0; bit < 8; ++bit) {
        setS32(AREA_744, WALK[bit], bit == second % 8 ? 1 : 0);
    }
}

} // namespace

void startDemo(offsetmap::Plane plane) {
    demo.plane = plane;
    demo.ticks = 0;
}

void demoTick() {
    ++demo.ticks;
    if (demo.ticks % TICKS_PER_SECOND == 0) {
        const unsigned second = demo.ticks / TICKS_PER_SECOND;
        if (demo.plane == offsetmap::Plane::B737) {
            play737(second);
        } else {
            play747(second);
        }
        if (second % COMMAND_EVERY_SECONDS == 0) {
            const unsigned turn = second / COMMAND_EVERY_SECONDS;
            // turn is already 1 at the first command, in second 5, so the 737 starts with 1001,
            // then 636, and reaches 1297 in second 15.
            const std::int16_t command = demo.plane == offsetmap::Plane::B737
                                             ? COMMANDS_737[turn % std::size(COMMANDS_737)]
                                             : COMMANDS_747[turn % std::size(COMMANDS_747)];
            std::uint8_t bytes[2];
            std::memcpy(bytes, &command, 2);
            writeOffsets(COMMAND_OFFSET, bytes, 2);
        }
    }
}

} // namespace sim
