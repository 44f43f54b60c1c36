// The request buffer's records as the stand-in's FSUIPC reads them: one copy for the peer
// that serves them and the hostile peer that scribbles over them. Written here on their own,
// not taken from the client's header, so that a wrong constant on either side shows up in
// the Wine tests.
#pragma once

#include <cstdint>

namespace sim {

inline constexpr std::uint32_t END_OF_RECORDS = 0;
inline constexpr std::uint32_t WRITE_RECORD = 2; // id, offset, size, data
inline constexpr std::uint32_t READ_RECORD = 4;  // id, offset, size, U64 destination, room
inline constexpr std::uint32_t WRITE_HEADER = 12;
inline constexpr std::uint32_t READ_HEADER = 20;

} // namespace sim
