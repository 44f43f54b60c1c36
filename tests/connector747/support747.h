// What the 747 connector's tests share: a fresh process state, and the write records of an
// exchange as FSUIPC received them.
#pragma once

#include "connector747/command747.h"
#include "connector747/connector747.h"
#include "connector747/indicators747.h"
#include "links/fsuipc_client.h"
#include "tests/fake_os/fake_os.h"

#include <cstdint>
#include <ostream>
#include <vector>

namespace support747 {

// Everything of the 747 connector as at program start, on a freshly booted fake machine.
inline void freshProcess() {
    fsuipcClient.close();
    fsuipcClient = FsuipcClient{};
    fakeos::reset();
    resetConnectorState(connector747State);
    sdk744Snapshot = {};
    sdk744Snapshot2 = {};
    indicators747 = {};
    command747 = {};
}

// One record as FSUIPC received it: id, offset, size and the little-endian data.
struct Seen {
    std::uint32_t id;
    std::uint32_t offset;
    std::uint32_t size;
    std::uint32_t data;
    bool operator==(const Seen&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Seen& r) {
    return out << std::hex << "{" << (r.id == RECORD_WRITE ? "write" : "read") << " 0x" << r.offset
               << ", size " << std::dec << r.size << ", data 0x" << std::hex << r.data << "}";
}
inline Seen written(std::uint32_t offset, std::uint32_t size, std::uint32_t data) {
    return {RECORD_WRITE, offset, size, data};
}
// A read record of size bytes; data are the bytes FSUIPC served.
inline Seen readOf(std::uint32_t offset, std::uint32_t size, std::uint32_t served) {
    return {RECORD_READ, offset, size, served};
}

inline std::vector<Seen> records(const fakeos::Exchange& exchange) {
    std::vector<Seen> out;
    for (const fakeos::Record& record : exchange.records) {
        std::uint32_t data = 0;
        for (std::size_t i = 0; i < record.data.size() && i < 4; ++i)
            data |= static_cast<std::uint32_t>(record.data[i]) << (8 * i);
        out.push_back({record.id, record.offset, record.size, data});
    }
    return out;
}

// The copy-data record's 12 bytes, read back as three little-endian S32.
struct CommandSeen {
    std::int32_t command;
    std::int32_t value1;
    std::int32_t value2;
    bool operator==(const CommandSeen&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const CommandSeen& c) {
    return out << "{" << c.command << ", " << c.value1 << ", " << c.value2 << "}";
}

} // namespace support747
