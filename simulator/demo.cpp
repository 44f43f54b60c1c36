/*
 * Animates an aircraft: once a second it sets fields of the aircraft's area, every fifth second it
 * writes a command into the offset block, and on each tick it prints the newly logged commands and
 * the offsets that differ from the last printout. startDemo must succeed first, since it stores
 * the state pointer, marks which offsets are words and takes the baseline copy of the block.
 * demoTick then writes before it prints, so a tick can already show its own command word. Progress
 * sits in the one global demo, which has no lock, so both functions belong on the same thread.
 */
#include "simulator/demo.h"

#include "simulator/aircraft.h"
#include "simulator/fsuipc_peer.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <iterator>

namespace sim {

namespace {

constexpr std::uint32_t BLOCK_BEGIN = 0x9400;
constexpr std::uint32_t BLOCK_SIZE = 0x100;
// 10 at 100 ms. The division is whole, so DEMO_TICK_MS has to divide 1000 evenly, or the seconds
// that demoTick counts drift from real ones.
constexpr unsigned TICKS_PER_SECOND = 1000 / DEMO_TICK_MS;
constexpr unsigned COMMAND_EVERY_SECONDS = 5;
constexpr std::int32_t DIGIT_BLANK = 10;

// The 16-bit offsets of the 737 block (display numbers and two-byte values); every other
// offset of the block is printed as a byte. The 747 block has only the command word.
// clang-format off
constexpr std::uint32_t WORDS_737[] = {
    0x9400,
    0x9430, 0x9432, 0x9434, 0x9436, 0x9438, 0x943A, 0x943C, 0x943E,
    0x9440, 0x9442, 0x9444, 0x9446, 0x9448, 0x944A, 0x944C, 0x944E,
    0x9450, 0x9452, 0x9454, 0x9456, 0x9458, 0x945A, 0x945C, 0x945E,
    0x9460, 0x9462, 0x9464, 0x9466, 0x9468, 0x946A, 0x946C, 0x946E,
    0x9477, 0x9479, 0x9480, 0x9482, 0x9488, 0x948A, 0x948C,
    0x949D, 0x949F, 0x94A1, 0x94A5, 0x94D2, 0x94D6, 0x94D8,
};
constexpr std::uint32_t WORDS_747[] = {0x9400};
// clang-format on
static_assert(sizeof WORDS_737 / sizeof WORDS_737[0] == 1 + 32 + 14);

// Commands the demo's "hardware" writes into 0x9400, in turn.
constexpr std::int16_t COMMANDS_737[] = {1297, 1001, 636};
constexpr std::int16_t COMMANDS_747[] = {2001, 2002, 2003};

struct Demo {
    SimState* state = nullptr;
    DemoPlane plane = DemoPlane::B737;
    unsigned ticks = 0;
    std::uint64_t startMs = 0;
    // Indexed by offset minus BLOCK_BEGIN and true at a word's lower byte: 0x9430 sets entry 0x30.
    bool wordAt[BLOCK_SIZE] = {};
    std::uint8_t shown[BLOCK_SIZE] = {};
    // Running number of the next command to print; its slot in the log is this modulo
    // COMMAND_LOG_SIZE.
    std::uint32_t commandsShown = 0;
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
    unsigned divisor = 1;
    for (unsigned i = 1; i < count; ++i) {
        divisor *= 10;
    }
    bool leading = true;
    for (unsigned i = 0; i < count; ++i, divisor /= 10) {
        const unsigned digit = (value / divisor) % 10;
        // Zeros stay blank up to the first other digit, and divisor > 1 keeps the last place lit,
        // so 0 shows as a single 0. With count 5 and value 407 the fields get 10, 10, 4, 0, 7.
        leading = leading && digit == 0 && divisor > 1;
        setS32(AREA_737, first + 4 * i, leading ? DIGIT_BLANK : static_cast<std::int32_t>(digit));
    }
}

void play737(unsigned second) {
    // 0x9402 bits 0..2 count in binary; one light of 0x9405 walks along its eight bits.
    setS32(AREA_737, 0x018, (second >> 0) & 1);
    setS32(AREA_737, 0x024, (second >> 1) & 1);
    setS32(AREA_737, 0x030, (second >> 2) & 1);
    // All eight fields are written each time, which puts out the light of the second before.
    // Second 11 lights bit 3, field 0x128.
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
    // Listed one by one because the spacing is uneven: 0x68C is followed by 0x694, so the fixed
    // step of 4 used in play737 would hit other fields.
    constexpr std::uint32_t WALK[] = {0x684, 0x688, 0x68C, 0x694, 0x69C, 0x6A4, 0x6A8, 0x6AC};
    for (unsigned bit = 0; bit < 6; ++bit) {
        setS32(AREA_744, COUNTER[bit], (second >> bit) & 1);
    }
    for (unsigned bit = 0; bit < 8; ++bit) {
        setS32(AREA_744, WALK[bit], bit == second % 8 ? 1 : 0);
    }
}

double elapsedSeconds() {
    return static_cast<double>(GetTickCount64() - demo.startMs) / 1000.0;
}

void printChangedOffsets() {
    std::uint8_t now[BLOCK_SIZE];
    readOffsets(BLOCK_BEGIN, now, BLOCK_SIZE);
    for (std::uint32_t i = 0; i < BLOCK_SIZE; ++i) {
        const std::uint32_t offset = BLOCK_BEGIN + i;
        if (demo.wordAt[i] && i + 1 < BLOCK_SIZE) {
            if (now[i] != demo.shown[i] || now[i + 1] != demo.shown[i + 1]) {
                // Low byte first: 0x11 at 0x9400 and 0x05 at 0x9401 give 0x0511, printed as 1297.
                // The cast below shows the same bits as signed, so 0xFFFF also prints as -1.
                const unsigned word = now[i] | (now[i + 1] << 8);
                std::printf("%9.3f  0x%04X  word  %5u  (0x%04X, %d)\n", elapsedSeconds(), offset,
                            word, word, static_cast<std::int16_t>(word));
            }
            // The upper byte belongs to the word just handled, changed or not, and must not be
            // looked at again as a byte.
            ++i;
        } else if (now[i] != demo.shown[i]) {
            char bits[9] = {};
            for (int bit = 0; bit < 8; ++bit) {
                bits[bit] = (now[i] >> (7 - bit)) & 1 ? '1' : '0';
            }
            std::printf("%9.3f  0x%04X  byte  %5u  (0x%02X, bits %s)\n", elapsedSeconds(), offset,
                        now[i], now[i], bits);
        }
    }
    std::memcpy(demo.shown, now, BLOCK_SIZE);
}

void printNewCommands() {
    const std::uint32_t count = loadCounter(demo.state->commandCount);
    // The log is a ring, so when more than COMMAND_LOG_SIZE commands are waiting the oldest are
    // already overwritten and get skipped. With 8 slots, 5 shown and a count of 20, printing would
    // resume at number 12.
    if (count - demo.commandsShown > COMMAND_LOG_SIZE) {
        demo.commandsShown = count - COMMAND_LOG_SIZE;
    }
    for (; demo.commandsShown < count; ++demo.commandsShown) {
        const SimCommand& c = demo.state->commands[demo.commandsShown % COMMAND_LOG_SIZE];
        if (c.kind == COMMAND_737_POSTED) {
            std::printf("%9.3f  command  %d  value %d  (iFly737NG_MSG_SDK)\n", elapsedSeconds(),
                        c.command, c.value1);
        } else if (c.kind == COMMAND_744_COPYDATA) {
            std::printf("%9.3f  command  %d  values %d %d  (WM_COPYDATA iFly744_MSG_GAU)\n",
                        elapsedSeconds(), c.command, c.value1, c.value2);
        } else {
            std::printf("%9.3f  WM_COPYDATA with data word %d, %d bytes\n", elapsedSeconds(),
                        c.command, c.value1);
        }
    }
}

} // namespace

bool startDemo(SimState* state, DemoPlane plane) {
    demo.state = state;
    demo.plane = plane;
    demo.startMs = GetTickCount64();
    const bool b737 = plane == DemoPlane::B737;
    const std::uint32_t* words = b737 ? WORDS_737 : WORDS_747;
    const std::size_t wordCount = b737 ? std::size(WORDS_737) : std::size(WORDS_747);
    for (std::size_t i = 0; i < wordCount; ++i) {
        demo.wordAt[words[i] - BLOCK_BEGIN] = true;
    }
    // The baseline is read before the areas open, so what the block already holds is not printed
    // as a change.
    readOffsets(BLOCK_BEGIN, demo.shown, BLOCK_SIZE);

    const std::uint32_t first = b737 ? AREA_737 : AREA_744;
    const std::uint32_t second = b737 ? AREA_737_2 : AREA_744_2;
    if (!openArea(first) || !openArea(second)) {
        return false;
    }
    // The ready flag: the S32 in the last four bytes that a client copies of the SDK2 area.
    setS32(second, b737 ? 0x1A70 : 0x27A8, 1);
    std::printf("VelmoraSim: playing the %s; offsets 0x9400..0x94FF as they change:\n",
                b737 ? "737NG" : "747-400");
    std::fflush(stdout);
    return true;
}

void demoTick() {
    ++demo.ticks;
    // Time is counted in ticks, not read from the clock, so late timer messages slow the animation
    // while elapsedSeconds keeps real time.
    if (demo.ticks % TICKS_PER_SECOND == 0) {
        const unsigned second = demo.ticks / TICKS_PER_SECOND;
        if (demo.plane == DemoPlane::B737) {
            play737(second);
        } else {
            play747(second);
        }
        if (second % COMMAND_EVERY_SECONDS == 0) {
            // Tick 50 is second 5 and turn 1, so the first command written is index 1 (1001 or
            // 2002); index 0 first comes at second 15.
            const unsigned turn = second / COMMAND_EVERY_SECONDS;
            const std::int16_t command = demo.plane == DemoPlane::B737
                                             ? COMMANDS_737[turn % std::size(COMMANDS_737)]
                                             : COMMANDS_747[turn % std::size(COMMANDS_747)];
            std::uint8_t bytes[2];
            std::memcpy(bytes, &command, 2);
            writeOffsets(BLOCK_BEGIN, bytes, 2);
            std::printf("%9.3f  hardware writes %d into 0x9400\n", elapsedSeconds(), command);
        }
    }
    printNewCommands();
    printChangedOffsets();
    std::fflush(stdout);
}

} // namespace sim
