#include "simulator/standin/fsuipc_scribble.h"

#include "simulator/standin/fsuipc_records.h"

#include <cstring>

namespace sim {

namespace {

// xorshift32: any seed but 0 gives a long run of noise; 0 is moved off itself.
std::uint8_t noise(std::uint32_t& seed) {
    if (seed == 0) seed = 0x9E3779B9u;
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return static_cast<std::uint8_t>(seed >> 24);
}

void scribble(std::uint8_t* from, std::uint32_t count, std::uint32_t& seed) {
    for (std::uint32_t i = 0; i < count; ++i) {
        from[i] = noise(seed);
    }
}

std::uint32_t load32(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

void scribbleServedRequest(std::uint8_t* buffer, std::uint32_t size, std::uint32_t& seed) {
    // Every field is read before its bytes are overwritten.
    std::uint32_t at = 0;
    while (size - at >= 4) {
        const std::uint32_t id = load32(buffer + at);
        const bool read = id == READ_RECORD;
        if (!read && id != WRITE_RECORD) {
            break; // the terminator: noise from here to the end
        }
        const std::uint32_t header = read ? READ_HEADER : WRITE_HEADER;
        if (size - at < header) {
            break;
        }
        const std::uint32_t n = load32(buffer + at + 8);
        if (n > size - at - header) {
            break;
        }
        scribble(buffer + at, header, seed);
        if (!read) {
            scribble(buffer + at + header, n, seed); // carried out already
        }
        at += header + n;
    }
    scribble(buffer + at, size - at, seed);
}

} // namespace sim
