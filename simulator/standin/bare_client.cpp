#include "simulator/standin/bare_client.h"

#include "simulator/standin/fsuipc_records.h"
#include "simulator/standin/ipc_link.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

// The reads of an idle 737 pass, in its order: the command word, then the input bytes.
struct ReadRun {
    std::uint32_t first;
    std::uint32_t size;  // of each read
    std::uint32_t count; // reads at first, first + size, ...
};
constexpr ReadRun PASS_READS[] = {
    {0x9400, 2, 1}, {0x9428, 1, 1}, {0x94F0, 1, 12}, {0x9470, 1, 1}, {0x9491, 1, 6}, {0x942E, 1, 2},
};
// Adds up the runs at compile time, 1 + 1 + 12 + 1 + 6 + 2 = 23, so that the arrays below can take
// their size from the table.
constexpr std::uint32_t countReads() {
    std::uint32_t n = 0;
    for (const ReadRun& run : PASS_READS) {
        n += run.count;
    }
    return n;
}
constexpr std::uint32_t READ_COUNT = countReads();
static_assert(READ_COUNT == 23, "an idle 737 pass reads the command word and 22 input bytes");

// Copied bytewise because records need not be aligned: the first ends at byte 22, where the next
// begins.
void store32(std::uint8_t* at, std::uint32_t value) {
    std::memcpy(at, &value, sizeof value);
}
void store64(std::uint8_t* at, std::uint64_t value) {
    std::memcpy(at, &value, sizeof value);
}

// One exchange as a pass makes it: the records queued, the message sent and answered, the
// results copied out. True when FSUIPC answered 1.
bool exchange(const IpcLink& link, std::uint8_t (&results)[READ_COUNT][2]) {
    std::uint8_t* const buffer = link.buffer();
    std::uint8_t* at = buffer;
    std::uint32_t rooms[READ_COUNT];
    std::uint32_t sizes[READ_COUNT];
    std::uint32_t n = 0;
    for (const ReadRun& run : PASS_READS) {
        for (std::uint32_t i = 0; i < run.count; ++i, ++n) {
            store32(at, READ_RECORD);
            store32(at + 4, run.first + i * run.size);
            store32(at + 8, run.size);
            store64(at + 12, reinterpret_cast<std::uintptr_t>(results[n]));
            std::memset(at + READ_HEADER, 0, run.size);
            // Remembers where the answer will appear, as an offset from the buffer's start: 20 for
            // the first record, 42 for the second.
            rooms[n] = static_cast<std::uint32_t>(at + READ_HEADER - buffer);
            sizes[n] = run.size;
            at += READ_HEADER + run.size;
        }
    }
    // A zero id ends the records. It lands at byte 484, after 23 headers of 20 bytes and 24 data
    // bytes.
    store32(at, 0);
    if (!link.send()) {
        return false;
    }
    for (std::uint32_t i = 0; i < READ_COUNT; ++i) {
        std::memcpy(results[i], buffer + rooms[i], sizes[i]);
    }
    return true;
}

} // namespace

int runBareClient(unsigned seconds) {
    IpcLink link;
    char name[64];
    // The process id keeps the names of clients running at the same time apart.
    std::snprintf(name, sizeof name, "VelmoraBareClient:%lX",
                  static_cast<unsigned long>(GetCurrentProcessId()));
    if (!link.open(name)) {
        std::fprintf(stderr, "bare-client: no FSUIPC stand-in to talk to\n");
        return 1;
    }
    std::uint8_t results[READ_COUNT][2] = {};
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const LONGLONG end = start.QuadPart + static_cast<LONGLONG>(seconds) * frequency.QuadPart;
    std::uint64_t exchanges = 0;
    // The time is checked after the exchange, so even 0 seconds makes one attempt. A failed
    // exchange is not counted, but the loop goes on.
    do {
        if (exchange(link, results)) {
            ++exchanges;
        }
        QueryPerformanceCounter(&now);
    } while (now.QuadPart < end);
    // Uses the last clock reading rather than the requested seconds, so the overrun of the final
    // exchange counts too.
    const double elapsed = static_cast<double>(now.QuadPart - start.QuadPart) /
                           static_cast<double>(frequency.QuadPart);
    std::printf("bare-client: %llu exchanges in %.3f s (%.1f per second)\n",
                static_cast<unsigned long long>(exchanges), elapsed,
                static_cast<double>(exchanges) / elapsed);
    std::fflush(stdout);
    return exchanges > 0 ? 0 : 1;
}

} // namespace sim
