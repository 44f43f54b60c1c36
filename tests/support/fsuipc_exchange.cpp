/*
 * Drives the program's FSUIPC client against a fake peer and turns the exchanges the peer logged
 * into plain records that tests can compare and print. SetUp() leaves the client open; a test then
 * queues work, and exchange() or exchangeWrites() has the client process it and decodes the newest
 * log entry. The client is global, so it is replaced by a fresh one before each test.
 */
#include "fsuipc_exchange.h"

namespace testsupport {

std::ostream& operator<<(std::ostream& out, const Seen& r) {
    return out << std::hex << "{" << (r.id == RECORD_WRITE ? "write" : "read") << " 0x" << r.offset
               << ", size " << std::dec << r.size << ", data 0x" << std::hex << r.data << "}";
}

std::ostream& operator<<(std::ostream& out, const Written& w) {
    return out << std::hex << "{0x" << w.offset << ", size " << w.size << ", data 0x" << w.data
               << "}";
}

std::vector<Seen> records(const fakeos::Exchange& exchange) {
    std::vector<Seen> out;
    for (const fakeos::Record& record : exchange.records) {
        std::uint32_t data = 0;
        for (std::size_t i = 0; i < record.data.size() && i < 4; ++i)
            data |= static_cast<std::uint32_t>(record.data[i]) << (8 * i);
        out.push_back({record.id, record.offset, record.size, data});
    }
    return out;
}

std::vector<Written> writeRecords(const fakeos::Exchange& exchange) {
    std::vector<Written> out;
    for (const Seen& record : records(exchange)) {
        // A stray read fails the test but is still returned among the writes.
        EXPECT_EQ(record.id, RECORD_WRITE) << record;
        out.push_back({record.offset, record.size, record.data});
    }
    return out;
}

void FsuipcPeerTest::SetUp() {
    fsuipcClient.close();
    fsuipcClient = FsuipcClient{};
    fakeos::reset();
    resetProgram();
    peer = std::make_unique<fakeos::FakeFsuipc>();
    std::uint32_t result = 0;
    ASSERT_TRUE(fsuipcClient.open(result)) << "result " << result;
}

void FsuipcPeerTest::TearDown() {
    fsuipcClient.close();
    peer.reset();
    fakeos::reset();
}

const fakeos::Exchange* FsuipcPeerTest::processQueued() {
    const std::size_t before = peer->log.size();
    std::uint32_t result = 0;
    fsuipcClient.process(result);
    // An unchanged log size means no exchange took place. The pointer leads into the peer's log,
    // so callers decode it at once.
    return peer->log.size() == before ? nullptr : &peer->log.back();
}

std::vector<Seen> FsuipcPeerTest::exchange() {
    const fakeos::Exchange* made = processQueued();
    return made == nullptr ? std::vector<Seen>{} : records(*made);
}

std::vector<Written> FsuipcPeerTest::exchangeWrites() {
    const fakeos::Exchange* made = processQueued();
    return made == nullptr ? std::vector<Written>{} : writeRecords(*made);
}

} // namespace testsupport
