// A hostile FSUIPC's last touch on a request it has served: before it answers, it overwrites
// every byte of the client's buffer that the client has no business reading back (each
// record's identifier, offset, size and destination, the data of the writes, the terminator
// and everything after it) with noise. The result rooms of the reads keep what was served, so
// a client that copies its results by its own list of reads loses nothing; one that walks the
// buffer's records to find them copies noise to noise addresses.
//
// Portable: no Windows header, so that the native tests check it too.
#pragma once

#include <cstdint>

namespace sim {

// `buffer` holds `size` bytes whose records, from the start to their terminator, are well
// formed (the peer served them). `seed` advances with every byte of noise.
void scribbleServedRequest(std::uint8_t* buffer, std::uint32_t size, std::uint32_t& seed);

} // namespace sim
