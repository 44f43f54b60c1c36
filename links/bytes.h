// Numbers as little-endian bytes: the byte order of every record that the program exchanges
// with FSUIPC and with the iFly aircraft, whatever the machine's own order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// The FSUIPC client copies read results into the caller's variables byte for byte, as
// FSUIPC sends them: those variables hold the right numbers only on a little-endian machine.
static_assert(std::endian::native == std::endian::little,
              "read results land in variables as FSUIPC's little-endian bytes");

namespace bytes {

// Stores the low `Size` bytes of `value` at `at`, lowest byte first.
template <std::size_t Size, typename Unsigned> inline void store(std::uint8_t* at, Unsigned value) {
    static_assert(Size <= sizeof(Unsigned), "more bytes than the number has");
    // On this machine the number's own first bytes are its lowest: one plain store.
    std::memcpy(at, &value, Size);
}

inline void storeU16(std::uint8_t* at, std::uint16_t value) {
    store<2>(at, value);
}
inline void storeU32(std::uint8_t* at, std::uint32_t value) {
    store<4>(at, value);
}
inline void storeU64(std::uint8_t* at, std::uint64_t value) {
    store<8>(at, value);
}
// Signed numbers travel in two's complement.
inline void storeS16(std::uint8_t* at, std::int16_t value) {
    storeU16(at, static_cast<std::uint16_t>(value));
}
inline void storeS32(std::uint8_t* at, std::int32_t value) {
    storeU32(at, static_cast<std::uint32_t>(value));
}

inline std::uint32_t loadU32(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace bytes
