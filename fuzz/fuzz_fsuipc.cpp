// libFuzzer target: FsuipcClient against a hostile FSUIPC.
//
// The input drives the client's operations (open, read, write, process, close) against the
// fake OS's FakeFsuipc and plays the other process that shares the request buffer: after
// every exchange it has served, and between operations, it rewrites the buffer (record
// identifiers, offsets, sizes, destinations, rooms, whole ranges), changes how it answers
// (serving, reply 0, no answer, handshake words zero), vanishes or restarts, changes its
// offsets, takes the name of the client's next buffer, or makes open's system calls fail.
//
// Beside the sanitizers (no crash; every destination and write source is a heap block of
// exactly its size, so a byte beyond is caught), the target keeps its own account of what
// was queued and checks after each operation:
//  - a record is accepted exactly when it fits under the request limit, and the bytes in
//    use are what the accepted records add up to;
//  - an exchange carries the queued records in the wire format, never beyond 0x7F04 bytes;
//  - every result code is the one that the peer's behaviour calls for;
//  - after a good exchange each read's destination holds its record's room as the peer left
//    it and nothing else in any destination changed; after a failed one nothing changed;
//  - the walk leaves the buffer as the peer left it, but for the one unknown identifier it
//    stopped at, now 0;
//  - a good open's handshake words pass the test; close and a failed open release all.
#include "fuzz/fuzz_support.h"
#include "links/fsuipc_client.h"
#include "tests/fake_os/fake_os.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

constexpr std::uint32_t REQUEST_END_LIMIT = REQUEST_LIMIT + TERMINATOR_BYTES;
constexpr std::uint32_t HANDSHAKE_MIN_WORD_A = 0x19980005;
constexpr std::uint32_t HANDSHAKE_WORD_B_HIGH = 0xFADE;
// The handshake's two reads stand first in its request: their rooms.
constexpr std::uint32_t HANDSHAKE_ROOM_A = READ_HEADER_BYTES;
constexpr std::uint32_t HANDSHAKE_ROOM_B = 2 * READ_HEADER_BYTES + 4;
constexpr std::uint32_t ERROR_INVALID_WINDOW_HANDLE = 1400;

constexpr std::size_t MAX_DESTINATIONS = 16;
constexpr int MAX_OPERATIONS = 300;
// Sizes above this are never accepted; their destinations and sources stay small.
constexpr std::uint32_t LARGEST_RECORD = REQUEST_LIMIT;

// Field values on the edges of the walk and of the room tests.
constexpr std::uint32_t EDGE_U32[] = {
    0,          1,          RECORD_WRITE, 3,          RECORD_READ, 5,
    0xFFFFFFFF, 0xFFFFFFFC, 0xFFFFFFEC,   0x7FFFFFFF, 0x80000000,  REQUEST_LIMIT,
    0x7F04,     0x7FE8,     0x7FEC,       0x7FF4,     0x7FFC,      REQUEST_BUFFER_SIZE};

std::uint32_t loadU32(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
void storeU32(std::uint8_t* at, std::uint32_t value) {
    std::memcpy(at, &value, sizeof value);
}
void storeU64(std::uint8_t* at, std::uint64_t value) {
    std::memcpy(at, &value, sizeof value);
}

// The walk after a good exchange as the protocol has it: from the buffer's start over write
// records (12 + n bytes) and read records (20 + n bytes) to a 0 identifier; an unknown
// identifier is cleared and ends the walk, and so does a header that would run past the end.
void walkAsDocumented(std::vector<std::uint8_t>& buffer) {
    std::uint64_t at = 0;
    while (at + 4 <= buffer.size()) {
        const std::uint32_t id = loadU32(&buffer[at]);
        if (id == 0) return;
        if (id != RECORD_WRITE && id != RECORD_READ) {
            storeU32(&buffer[at], 0);
            return;
        }
        const std::uint64_t header = id == RECORD_READ ? READ_HEADER_BYTES : WRITE_HEADER_BYTES;
        if (at + header > buffer.size()) return;
        at += header + loadU32(&buffer[at + 8]);
    }
}

// A read's destination: a heap block of exactly its size.
struct Destination {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint32_t size = 0;
    std::vector<std::uint8_t> expected; // what it must hold
};

// A record as this side queued it.
struct Queued {
    std::uint32_t id;
    std::uint32_t at; // position in the buffer
    std::uint32_t offset;
    std::uint32_t size;
    std::uint8_t* destination = nullptr; // reads
    int slot = -1;                       // reads: the destination's block, -1 for none
    std::uint32_t slotOffset = 0;
    std::vector<std::uint8_t> data; // writes
};

class Rig {
  public:
    explicit Rig(FuzzedDataProvider& input) : in(input) { destinations.reserve(MAX_DESTINATIONS); }

    void run() {
        if (in.ConsumeIntegralInRange(0, 7) != 0) startPeer();
        for (int op = 0; op < MAX_OPERATIONS && in.remaining_bytes() > 0; ++op)
            step();
        client.close();
        expectNothingHeld();
        if (peer) peer->afterServe = nullptr;
        peer.reset();
    }

  private:
    void step() {
        switch (in.ConsumeIntegralInRange(0, 13)) {
        case 0:
            open();
            break;
        case 1:
        case 2:
        case 3:
            read();
            break;
        case 4:
        case 5:
            write();
            break;
        case 6:
        case 7:
            process();
            break;
        case 8:
            client.close();
            expectNothingHeld();
            isOpen = false;
            forgetQueue();
            break;
        case 9:
            if (peer) peer->mode = choosePeerMode();
            break;
        case 10:
            fuzzsupport::changePeerLife(in, peer, [this] { startPeer(); });
            break;
        case 11:
            // The other side writes into the buffer while records wait in it.
            if (client.isOpen()) {
                scribble(client.bufferStart, queuedPositions());
                touchedBeforeExchange = true;
            }
            break;
        case 12:
            switchFailure();
            break;
        default:
            if (peer) {
                const auto offset = in.ConsumeIntegralInRange<std::uint32_t>(0, 0xFFFF);
                const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(16);
                peer->set(offset, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
            }
            break;
        }
        if (isOpen) FUZZ_CHECK(client.bytesUsed() == used);
        FUZZ_CHECK(client.isOpen() == isOpen);
    }

    // ---- the client's operations -------------------------------------------------------

    void open() {
        const bool wasOpen = client.isOpen();
        const bool noWindow = os::findWindow("UIPCMAIN") == nullptr;
        const std::uint32_t counter = client.openCounter;
        const fakeos::Failures failures = fakeos::failures();
        const bool nameTaken =
            std::find(takenNames.begin(), takenNames.end(), counter + 1) != takenNames.end();
        served = false;
        std::uint32_t result = 99;
        const bool good = client.open(result);
        expectDestinationsAsExpected();

        if (wasOpen) {
            FUZZ_CHECK(!good && result == IPC_ALREADY_OPEN);
            FUZZ_CHECK(client.isOpen() && client.bytesUsed() == used);
            return;
        }
        if (good) {
            FUZZ_CHECK(result == IPC_OK && client.isOpen() && client.bytesUsed() == 0);
            FUZZ_CHECK(client.wordA >= HANDSHAKE_MIN_WORD_A);
            FUZZ_CHECK(client.wordB >> 16 == HANDSHAKE_WORD_B_HIGH);
            // The words come from the rooms of the last exchange, as the peer left them.
            FUZZ_CHECK(served);
            FUZZ_CHECK(client.wordA == loadU32(&leftByPeer[HANDSHAKE_ROOM_A]));
            FUZZ_CHECK(client.wordB == loadU32(&leftByPeer[HANDSHAKE_ROOM_B]));
            isOpen = true;
            forgetQueue();
            return;
        }
        expectNothingHeld();
        if (noWindow) {
            FUZZ_CHECK(result == IPC_NO_WINDOW && client.openCounter == counter);
        } else if (failures.registerMessage) {
            FUZZ_CHECK(result == IPC_NO_MESSAGE && client.openCounter == counter);
        } else {
            FUZZ_CHECK(client.openCounter == counter + 1);
            if (failures.addGlobalAtom)
                FUZZ_CHECK(result == IPC_NO_ATOM);
            else if (failures.createMapping || nameTaken)
                FUZZ_CHECK(result == IPC_NO_MAPPING);
            else if (failures.mapView)
                FUZZ_CHECK(result == IPC_NO_VIEW);
            else
                FUZZ_CHECK(result == IPC_HANDSHAKE_FAILED || result == IPC_TIMEOUT ||
                           result == IPC_SEND_FAILED || result == IPC_BAD_REPLY);
        }
    }

    void read() {
        const std::uint32_t size = chooseSize(READ_HEADER_BYTES);
        const std::uint32_t offset = in.ConsumeIntegral<std::uint32_t>();
        Queued record{RECORD_READ, used, offset, size, nullptr, -1, 0, {}};
        chooseDestination(record);
        const bool fits = std::uint64_t{used} + READ_HEADER_BYTES + size <= REQUEST_LIMIT;
        std::uint32_t result = 99;
        const bool accepted = client.read(offset, size, record.destination, result);
        expectQueued(accepted, result, fits, std::move(record));
    }

    void write() {
        const std::uint32_t size = chooseSize(WRITE_HEADER_BYTES + TERMINATOR_BYTES);
        const std::uint32_t offset = in.ConsumeIntegral<std::uint32_t>();
        const bool fits =
            std::uint64_t{used} + WRITE_HEADER_BYTES + size + TERMINATOR_BYTES <= REQUEST_LIMIT;
        // A source of exactly the size (a small one for sizes that cannot fit), or none.
        const bool withSource = in.ConsumeIntegralInRange(0, 7) != 0;
        std::vector<std::uint8_t> source;
        if (withSource) {
            source = in.ConsumeBytes<std::uint8_t>(std::min<std::uint32_t>(size, 64));
            source.resize(size <= LARGEST_RECORD ? size : 16, 0x5C);
        }
        std::uint32_t result = 99;
        const bool accepted =
            client.write(offset, size, withSource ? source.data() : nullptr, result);
        Queued record{RECORD_WRITE, used, offset, size, nullptr, -1, 0, {}};
        if (accepted) record.data = withSource ? source : std::vector<std::uint8_t>(size, 0);
        expectQueued(accepted, result, fits, std::move(record));
    }

    // A record offered to the client is refused while it is closed or when it does not fit,
    // else queued: then this side's account queues it too.
    void expectQueued(bool accepted, std::uint32_t result, bool fits, Queued&& record) {
        if (!isOpen) {
            FUZZ_CHECK(!accepted && result == IPC_NOT_OPEN);
            return;
        }
        FUZZ_CHECK(accepted == fits);
        FUZZ_CHECK(result == (fits ? IPC_OK : IPC_BUFFER_FULL));
        if (!accepted) return;
        used += (record.id == RECORD_READ ? READ_HEADER_BYTES : WRITE_HEADER_BYTES) + record.size;
        queue.push_back(std::move(record));
    }

    void process() {
        std::vector<std::uint8_t> before;
        if (isOpen) {
            before.assign(client.bufferStart, client.bufferStart + REQUEST_BUFFER_SIZE);
            storeU32(&before[used], 0); // the terminator the client adds
        }
        const bool windowThere = isOpen && fakeos::windowExists(client.fsuipcWindow);
        const std::uint32_t postLastError = fakeos::failures().postLastError;
        served = false;
        std::uint32_t result = 99;
        const bool good = client.process(result);

        if (!isOpen) {
            FUZZ_CHECK(!good && result == IPC_NOT_OPEN);
            return;
        }
        if (used == 0) {
            FUZZ_CHECK(!good && result == IPC_NOTHING_QUEUED && !served);
            expectDestinationsAsExpected();
            return;
        }
        FUZZ_CHECK(client.bytesUsed() == 0); // the queue is empty, whatever the outcome
        const std::uint8_t* buffer = client.bufferStart;

        if (!served) {
            // Every try failed: the peer's window is gone, or it does not answer.
            const bool systemError = !windowThere || postLastError != 0;
            FUZZ_CHECK(!good && result == (systemError ? IPC_SEND_FAILED : IPC_TIMEOUT));
            FUZZ_CHECK(std::equal(before.begin(), before.end(), buffer));
        } else {
            // What the peer found is what was queued, unless it changed the records first.
            if (!touchedBeforeExchange) expectExchangeOfQueue();
            std::vector<std::uint8_t> after = leftByPeer;
            if (reply != 1) {
                FUZZ_CHECK(!good && result == IPC_BAD_REPLY);
            } else {
                FUZZ_CHECK(good && result == IPC_OK);
                for (const Queued& record : queue) {
                    if (record.id != RECORD_READ || record.slot < 0 || record.size == 0) continue;
                    std::memcpy(&destinations[record.slot].expected[record.slotOffset],
                                &leftByPeer[record.at + READ_HEADER_BYTES], record.size);
                }
                walkAsDocumented(after);
            }
            FUZZ_CHECK(std::equal(after.begin(), after.end(), buffer));
        }
        expectDestinationsAsExpected();
        forgetQueue();
    }

    // The exchange carried the queued records in the wire format, within the limit.
    void expectExchangeOfQueue() const {
        FUZZ_CHECK(servedExchange.bytes == used + TERMINATOR_BYTES);
        FUZZ_CHECK(servedExchange.bytes <= REQUEST_END_LIMIT);
        if (modeAtServe == fakeos::PeerMode::ReplyZero) return; // it logs no records then
        FUZZ_CHECK(servedExchange.records.size() == queue.size());
        for (std::size_t i = 0; i < queue.size(); ++i) {
            const Queued& ours = queue[i];
            const fakeos::Record& sent = servedExchange.records[i];
            FUZZ_CHECK(sent.id == ours.id && sent.offset == ours.offset && sent.size == ours.size);
            if (ours.id == RECORD_WRITE) {
                FUZZ_CHECK(sent.data == ours.data);
            } else {
                FUZZ_CHECK(sent.destination == reinterpret_cast<std::uintptr_t>(ours.destination));
            }
        }
    }

    void expectDestinationsAsExpected() const {
        for (const Destination& d : destinations)
            FUZZ_CHECK(d.size == 0 || std::memcmp(d.bytes.get(), d.expected.data(), d.size) == 0);
    }

    void expectNothingHeld() const {
        FUZZ_CHECK(!client.isOpen());
        FUZZ_CHECK(client.bufferAtom == 0 && client.bufferMapping == nullptr);
        FUZZ_CHECK(fakeos::live() == fakeos::LiveCounts{});
        FUZZ_CHECK(fakeos::invalidReleases() == 0);
    }

    void forgetQueue() {
        queue.clear();
        used = 0;
        touchedBeforeExchange = false;
    }

    // ---- choices -----------------------------------------------------------------------

    // Mostly small sizes; also the room left to the byte, and sizes no buffer can hold.
    std::uint32_t chooseSize(std::uint32_t overhead) {
        switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0:
        case 1:
            return in.ConsumeIntegralInRange<std::uint32_t>(0, 4);
        case 2:
            return in.ConsumeIntegralInRange<std::uint32_t>(0, 300);
        case 3: {
            const std::uint64_t taken = std::uint64_t{used} + overhead;
            const std::uint32_t left =
                taken < REQUEST_LIMIT ? static_cast<std::uint32_t>(REQUEST_LIMIT - taken) : 0;
            const std::uint32_t step = in.ConsumeIntegralInRange<std::uint32_t>(0, 2);
            return left + step >= 1 ? left + step - 1 : 0;
        }
        case 4:
            return in.ConsumeIntegralInRange<std::uint32_t>(0, REQUEST_BUFFER_SIZE);
        default:
            return EDGE_U32[in.ConsumeIntegralInRange<std::size_t>(0, std::size(EDGE_U32) - 1)];
        }
    }

    // None, a new block of exactly the size, or a place inside one made before.
    void chooseDestination(Queued& record) {
        const int choice = in.ConsumeIntegralInRange(0, 5);
        if (choice == 0) return;
        if (choice <= 2 && destinations.size() < MAX_DESTINATIONS &&
            record.size <= LARGEST_RECORD) {
            Destination d;
            d.size = record.size;
            d.bytes = std::make_unique<std::uint8_t[]>(record.size);
            const auto fill = static_cast<std::uint8_t>(0xA0 + destinations.size());
            std::memset(d.bytes.get(), fill, record.size);
            d.expected.assign(record.size, fill);
            destinations.push_back(std::move(d));
            record.slot = static_cast<int>(destinations.size() - 1);
        } else if (!destinations.empty()) {
            const auto slot = in.ConsumeIntegralInRange<std::size_t>(0, destinations.size() - 1);
            if (destinations[slot].size < record.size) {
                // Too small: a read that cannot fit (it is refused), or no destination.
                if (record.size > LARGEST_RECORD)
                    record.destination = destinations[slot].bytes.get();
                return;
            }
            record.slot = static_cast<int>(slot);
            record.slotOffset =
                in.ConsumeIntegralInRange<std::uint32_t>(0, destinations[slot].size - record.size);
        } else {
            return;
        }
        record.destination = destinations[record.slot].bytes.get() + record.slotOffset;
    }

    fakeos::PeerMode choosePeerMode() {
        constexpr fakeos::PeerMode modes[] = {
            fakeos::PeerMode::Serve, fakeos::PeerMode::Serve, fakeos::PeerMode::ReplyZero,
            fakeos::PeerMode::NoAnswer, fakeos::PeerMode::HandshakeZeros};
        return modes[in.ConsumeIntegralInRange<std::size_t>(0, std::size(modes) - 1)];
    }

    // ---- the other side ----------------------------------------------------------------

    void startPeer() {
        if (peer) peer->afterServe = nullptr;
        peer.reset();
        peer = std::make_unique<fakeos::FakeFsuipc>();
        peer->afterServe = [this](std::uint8_t* buffer) { afterServe(buffer); };
    }

    // Called by the peer after it served an exchange, before its reply returns.
    void afterServe(std::uint8_t* buffer) {
        served = true;
        servedExchange = peer->log.back();
        modeAtServe = peer->mode;
        reply = modeAtServe != fakeos::PeerMode::ReplyZero && servedExchange.bytes != 0 ? 1 : 0;
        if (in.remaining_bytes() > 0) {
            const std::vector<std::uint32_t> positions =
                servedExchange.records.empty() ? queuedPositions() : servedPositions();
            const int scribbles = in.ConsumeIntegralInRange(0, 3);
            for (int i = 0; i < scribbles; ++i)
                scribble(buffer, positions);
            switch (in.ConsumeIntegralInRange(0, 7)) {
            case 0:
                peer->mode = choosePeerMode();
                break;
            case 1:
                peer->vanish();
                break;
            case 2:
                // Gone from inside its own exchange: the peer allows that.
                peer.reset();
                break;
            default:
                break;
            }
        }
        leftByPeer.assign(buffer, buffer + REQUEST_BUFFER_SIZE);
    }

    // Where the records stand, for aimed scribbles; the terminator's place last.
    // Those of the last exchange served, as the peer parsed them:
    std::vector<std::uint32_t> servedPositions() const {
        std::vector<std::uint32_t> positions;
        std::uint32_t at = 0;
        for (const fakeos::Record& record : servedExchange.records) {
            positions.push_back(at);
            at += (record.id == RECORD_READ ? READ_HEADER_BYTES : WRITE_HEADER_BYTES) + record.size;
        }
        positions.push_back(at);
        return positions;
    }
    // and those of the records queued now:
    std::vector<std::uint32_t> queuedPositions() const {
        std::vector<std::uint32_t> positions;
        for (const Queued& record : queue)
            positions.push_back(record.at);
        positions.push_back(used);
        return positions;
    }

    void scribble(std::uint8_t* buffer, const std::vector<std::uint32_t>& positions) {
        const std::uint32_t record =
            positions[in.ConsumeIntegralInRange<std::size_t>(0, positions.size() - 1)];
        switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0: { // any bytes anywhere
            const auto at = in.ConsumeIntegralInRange<std::uint32_t>(0, REQUEST_BUFFER_SIZE - 1);
            const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(16);
            for (std::size_t i = 0; i < bytes.size() && at + i < REQUEST_BUFFER_SIZE; ++i)
                buffer[at + i] = bytes[i];
            break;
        }
        case 1: { // a field of a record: identifier, offset, size
            const std::uint32_t field = 4 * in.ConsumeIntegralInRange<std::uint32_t>(0, 2);
            const std::uint32_t value =
                in.ConsumeBool()
                    ? EDGE_U32[in.ConsumeIntegralInRange<std::size_t>(0, std::size(EDGE_U32) - 1)]
                    : in.ConsumeIntegral<std::uint32_t>();
            if (record + field + 4 <= REQUEST_BUFFER_SIZE) storeU32(buffer + record + field, value);
            break;
        }
        case 2: { // a size that sends the walk to a chosen place: another record, the end
            const std::uint32_t target =
                in.ConsumeBool()
                    ? positions[in.ConsumeIntegralInRange<std::size_t>(0, positions.size() - 1)]
                    : REQUEST_BUFFER_SIZE - in.ConsumeIntegralInRange<std::uint32_t>(0, 24);
            const std::uint32_t header =
                record + 4 <= REQUEST_BUFFER_SIZE && loadU32(buffer + record) == RECORD_READ
                    ? READ_HEADER_BYTES
                    : WRITE_HEADER_BYTES;
            if (record + 12 <= REQUEST_BUFFER_SIZE)
                storeU32(buffer + record + 8, target - record - header);
            // and, there, the start of a record that may not fit
            if (in.ConsumeBool() && target + 4 <= REQUEST_BUFFER_SIZE)
                storeU32(buffer + target, in.ConsumeBool() ? RECORD_READ : RECORD_WRITE);
            break;
        }
        case 3: { // a destination that names memory of ours: a block, or the client itself
            std::uint64_t address = reinterpret_cast<std::uintptr_t>(&client);
            if (!destinations.empty() && in.ConsumeBool()) {
                const Destination& d = destinations[in.ConsumeIntegralInRange<std::size_t>(
                    0, destinations.size() - 1)];
                address = reinterpret_cast<std::uintptr_t>(d.bytes.get());
            }
            if (record + 20 <= REQUEST_BUFFER_SIZE) storeU64(buffer + record + 12, address);
            break;
        }
        case 4: { // a range filled with one byte
            const auto from = in.ConsumeIntegralInRange<std::uint32_t>(0, REQUEST_BUFFER_SIZE - 1);
            const auto to = in.ConsumeIntegralInRange<std::uint32_t>(from, REQUEST_BUFFER_SIZE);
            std::memset(buffer + from, in.ConsumeIntegral<std::uint8_t>(), to - from);
            break;
        }
        default: { // made-up records after the last one, the terminator overwritten
            std::uint32_t at = positions.back();
            const int count = in.ConsumeIntegralInRange(1, 8);
            for (int i = 0; i < count && at + 12 <= REQUEST_BUFFER_SIZE; ++i) {
                const std::uint32_t id = in.ConsumeBool() ? RECORD_WRITE : RECORD_READ;
                const std::uint32_t size = in.ConsumeIntegralInRange<std::uint32_t>(0, 64);
                storeU32(buffer + at, id);
                storeU32(buffer + at + 8, size);
                at += (id == RECORD_READ ? READ_HEADER_BYTES : WRITE_HEADER_BYTES) + size;
            }
            break;
        }
        }
    }

    void switchFailure() {
        const int which = in.ConsumeIntegralInRange(0, fuzzsupport::OPEN_FAILURES + 1);
        if (which < fuzzsupport::OPEN_FAILURES) {
            fuzzsupport::flipOpenFailure(which);
        } else if (which == fuzzsupport::OPEN_FAILURES) {
            // Someone holds the name of the client's next buffer.
            const std::uint32_t counter = client.openCounter + 1;
            char name[40];
            std::snprintf(name, sizeof name, "FsasmLib:IPC:%X:%X",
                          static_cast<unsigned>(os::processId()), static_cast<unsigned>(counter));
            fakeos::createArea(name, REQUEST_BUFFER_SIZE);
            takenNames.push_back(counter);
        } else {
            fakeos::failures().postLastError = in.ConsumeBool() ? 0 : ERROR_INVALID_WINDOW_HANDLE;
        }
    }

    FuzzedDataProvider& in;
    FsuipcClient client;
    std::unique_ptr<fakeos::FakeFsuipc> peer;
    std::vector<Destination> destinations;
    std::vector<std::uint32_t> takenNames;

    // This side's account of the client.
    bool isOpen = false;
    std::vector<Queued> queue;
    std::uint32_t used = 0;
    bool touchedBeforeExchange = false;

    // What the peer did in the last exchange it served.
    bool served = false;
    fakeos::Exchange servedExchange;
    fakeos::PeerMode modeAtServe = fakeos::PeerMode::Serve;
    int reply = 0;
    std::vector<std::uint8_t> leftByPeer; // the buffer as the peer left it
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fakeos::reset();
    FuzzedDataProvider input(data, size);
    // On the heap: the client's list of queued reads is some 40 KB.
    const auto rig = std::make_unique<Rig>(input);
    rig->run();
    return 0;
}
