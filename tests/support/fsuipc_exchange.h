// What the tests of the connectors' steps share: a fresh fake machine with the FSUIPC
// stand-in running and the program's client open to it, and the records of an exchange as
// FSUIPC received them.
#pragma once

#include "links/fsuipc_client.h"
#include "tests/fake_os/fake_os.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

namespace testsupport {

// One record as FSUIPC received it: id, offset, size and the little-endian data (of a read,
// the bytes FSUIPC served).
struct Seen {
    std::uint32_t id;
    std::uint32_t offset;
    std::uint32_t size;
    std::uint32_t data;
    bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Seen& record);

inline Seen written(std::uint32_t offset, std::uint32_t size, std::uint32_t data) {
    return {RECORD_WRITE, offset, size, data};
}
inline Seen readOf(std::uint32_t offset, std::uint32_t size, std::uint32_t served) {
    return {RECORD_READ, offset, size, served};
}

// A write record, where an exchange carries nothing but writes.
struct Written {
    std::uint32_t offset;
    std::uint32_t size;
    std::uint32_t data;
    bool operator==(const Written&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Written& record);

// The records of the exchange, in order; data are the first four bytes at most.
std::vector<Seen> records(const fakeos::Exchange& exchange);

// The same for an exchange of writes alone: any other record is a test failure.
std::vector<Written> writeRecords(const fakeos::Exchange& exchange);

// A freshly booted fake machine with FSUIPC running and the program's client open to it.
// resetProgram() puts the program-wide state of the code under test back as at start.
class FsuipcPeerTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    virtual void resetProgram() = 0;

    // One exchange of what is queued: the records it carried, none when it made no exchange.
    std::vector<Seen> exchange();
    // The same, where only writes are queued.
    std::vector<Written> exchangeWrites();

    std::unique_ptr<fakeos::FakeFsuipc> peer;

  private:
    // fsuipcClient.process(); the exchange it made, if any.
    const fakeos::Exchange* processQueued();
};

} // namespace testsupport
