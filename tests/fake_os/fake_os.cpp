// The fake OS: os.h implemented in-process for the native tests, and the controls of
// fake_os.h. Everything lives in one Machine value that reset() replaces.
//
// Handle and window values come from a counter that reset() does not rewind, so a handle
// left over from before a reset (say, in a FakeFsuipc that outlives it) never names a new
// object.
#include "tests/fake_os/fake_os.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace {

constexpr std::uint32_t ERROR_INVALID_WINDOW_HANDLE = os::WINDOW_GONE_ERROR;
constexpr std::uint32_t WM_COPYDATA = 0x004A;
constexpr std::uint32_t FIRST_REGISTERED_MESSAGE = 0xC000;
// The search in addGlobalAtom runs from here through 0xFFFF, so at most 0x4000 (16384) different
// names can be live at once.
constexpr std::uint16_t FIRST_STRING_ATOM = 0xC000;
constexpr std::size_t MAX_ATOM_NAME = 255;
constexpr std::uint32_t DEFAULT_PROCESS_ID = 0x2A4C;

constexpr const char* FSUIPC_WINDOW_CLASS = "UIPCMAIN";
constexpr const char* FSUIPC_IPC_MESSAGE = "FsasmLib:IPC";
// serve() reads no further than this even when the client's mapping is larger; a smaller mapping
// lowers the limit to its own size.
constexpr std::uint32_t FSUIPC_BUFFER_SIZE = 0x8000;
constexpr std::uint32_t FSUIPC_OWN_WORDS_FIRST = 0x3304; // 0x3304..0x330B
// Exclusive end: the range covers eight bytes, the two 32-bit handshake words.
constexpr std::uint32_t FSUIPC_OWN_WORDS_END = 0x330C;
constexpr std::uint32_t HANDSHAKE_WORD_A = 0x19980005;
constexpr std::uint32_t HANDSHAKE_WORD_B = 0xFADE0004;

// Never rewound: values stay unique across resets.
std::uintptr_t nextObjectId = 0x10000;
// Windows, mappings and events draw from the same counter, so a window value never equals a
// handle. The step comes before the use, which makes the first value 0x10010. The result is only a
// token for lookups and must not be dereferenced.
void* newObjectValue() {
    nextObjectId += 0x10;
    return reinterpret_cast<void*>(nextObjectId);
}

struct WindowObject {
    std::string className;
    fakeos::Handler handler;
    fakeos::FakeFsuipc* peer = nullptr; // set for a FakeFsuipc's window
};

// Shared by the name table, the handles and the views; the bytes live until the last of these lets
// go. The vector is sized once at creation and must not be resized, because callers keep raw
// pointers into it.
struct Area {
    std::string name;
    std::vector<std::uint8_t> bytes;
    int handles = 0;        // the program's handles to it
    bool testOwned = false; // created by the test and not yet closed by it
    bool named = true;      // still findable by name
};

struct HandleObject {
    enum Kind { Mapping, Event } kind = Mapping;
    std::shared_ptr<Area> area; // mappings
    bool writable = false;      // mappings: opened for writing
    bool signalled = false;     // events
};

// The shared pointer keeps the bytes readable after the handles are closed and the name is gone.
// Views of one area all carry the same address, that of its first byte.
struct View {
    const void* address;
    std::shared_ptr<Area> area;
};

struct Atom {
    std::string name;
    int references = 0;
};

struct Machine {
    std::uint64_t clock = 0;
    std::function<void(std::uint32_t)> waitHook;

    // A vector, so creating or destroying a window can invalidate every WindowObject pointer
    // obtained earlier. Code that runs a handler therefore copies it first and does not touch the
    // object afterwards.
    std::vector<std::pair<os::Window, WindowObject>> windows; // creation order
    std::map<std::string, int> windowSearches;                // findWindow calls by class
    std::vector<fakeos::PostedMessage> posted;
    std::vector<fakeos::CopyDataMessage> copyData;
    std::map<std::string, std::uint32_t> messages;
    std::uint32_t nextMessage = FIRST_REGISTERED_MESSAGE;

    std::map<std::uint16_t, Atom> atoms;
    std::map<std::string, std::shared_ptr<Area>> names;
    std::map<os::Handle, HandleObject> handles;
    std::vector<View> views;

    fakeos::Failures failures;
    std::uint32_t processId = DEFAULT_PROCESS_ID;
    os::LocalTime localTimeAtZero = {2026, 1, 1, 0, 0, 0, 0};
    int invalidReleases = 0;
};

Machine machine;

// The pointer holds only until the window list next changes; do not keep it across a handler or a
// hook.
WindowObject* findWindowObject(os::Window window) {
    for (auto& [value, object] : machine.windows)
        if (value == window) return &object;
    return nullptr;
}

void virtualWait(std::uint32_t ms) {
    machine.clock += ms;
    // A copy: the hook may replace itself.
    auto hook = machine.waitHook;
    // Runs after the clock has moved, so now() inside the hook reads the end of the wait. The hook
    // may do anything to the machine, so callers must look their objects up again afterwards.
    if (hook) hook(ms);
}

// The flag makes a second call do nothing. If the test closes an area and creates a new one under
// the same name, closing the last handle to the old area leaves the new entry alone.
void dropName(const std::shared_ptr<Area>& area) {
    if (!area->named) return;
    area->named = false;
    auto found = machine.names.find(area->name);
    if (found != machine.names.end() && found->second == area) machine.names.erase(found);
}

// Ignores the registerMessage failure switch, which os::registerMessage tests before it calls
// this. The first name gets 0xC000, the next 0xC001, and a repeated name its first number.
std::uint32_t registerMessageName(const std::string& name) {
    auto found = machine.messages.find(name);
    if (found != machine.messages.end()) return found->second;
    const std::uint32_t number = machine.nextMessage++;
    machine.messages.emplace(name, number);
    return number;
}

// Copied rather than cast because records are packed without padding: after a write of one byte at
// the start of the buffer, the next header begins at byte 13.
std::uint32_t loadU32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
std::uint64_t loadU64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

// ==== os.h ===============================================================================

namespace os {

Window findWindow(const char* className) {
    if (className == nullptr) return nullptr;
    // Counted before the search, so a miss counts as well; a null class name does not.
    ++machine.windowSearches[className];
    for (auto& [value, object] : machine.windows)
        if (object.className == className) return value;
    return nullptr;
}

std::uint32_t registerMessage(const char* name) {
    if (machine.failures.registerMessage || name == nullptr || *name == '\0') return 0;
    return registerMessageName(name);
}

// True means that the message was delivered, not that it was accepted: a peer in ReplyZero mode
// gives true with a reply of 0. When the result is false, reply keeps whatever the caller had in
// it.
bool sendMessageTimeout(Window window, std::uint32_t message, WParam first, LParam second,
                        std::uint32_t timeoutMs, LResult& reply, std::uint32_t& lastError) {
    WindowObject* object = findWindowObject(window);
    if (object == nullptr) {
        lastError = ERROR_INVALID_WINDOW_HANDLE;
        return false;
    }
    // Only a peer's window can time out, and its handler does not run then. The attempt is logged
    // before the wait, so its time is the start of the attempt, and the peer is not used after the
    // wait, during which the hook may destroy it.
    if (object->peer != nullptr && object->peer->mode == fakeos::PeerMode::NoAnswer) {
        fakeos::FakeFsuipc* peer = object->peer;
        fakeos::Exchange unanswered{};
        unanswered.time = machine.clock;
        peer->log.push_back(std::move(unanswered));
        virtualWait(timeoutMs);
        lastError = machine.failures.postLastError;
        return false;
    }
    fakeos::Handler handler = object->handler; // the handler may destroy its window
    reply = handler ? handler(message, first, second) : 0;
    lastError = 0;
    return true;
}

bool isWindow(Window window) {
    return findWindowObject(window) != nullptr;
}

// Only records the message; the window's handler does not run. A missing window is reported ahead
// of the messageError switch.
bool postMessage(Window window, std::uint32_t message, WParam first, LParam second,
                 std::uint32_t& lastError) {
    if (findWindowObject(window) == nullptr) {
        lastError = ERROR_INVALID_WINDOW_HANDLE;
        return false;
    }
    if (machine.failures.messageError != 0) {
        lastError = machine.failures.messageError;
        return false;
    }
    machine.posted.push_back({window, message, first, second});
    lastError = 0;
    return true;
}

// Takes no notice of messageError and records nothing. A missing window, a window without a
// handler and a handler that answers 0 all look the same to the caller.
LResult sendMessage(Window window, std::uint32_t message, WParam first, LParam second) {
    WindowObject* object = findWindowObject(window);
    if (object == nullptr) return 0;
    fakeos::Handler handler = object->handler;
    return handler ? handler(message, first, second) : 0;
}

bool sendCopyData(Window window, std::uintptr_t dataWord, const void* data, std::uint32_t size,
                  LResult& reply, std::uint32_t& lastError) {
    WindowObject* object = findWindowObject(window);
    if (object == nullptr) {
        lastError = ERROR_INVALID_WINDOW_HANDLE;
        return false;
    }
    if (machine.failures.messageError != 0) {
        lastError = machine.failures.messageError;
        return false;
    }
    // The payload is copied, so the record outlives the caller's buffer. Null data or a size of 0
    // gives a record with no bytes.
    fakeos::CopyDataMessage record{window, dataWord, {}};
    if (data != nullptr && size > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        record.bytes.assign(bytes, bytes + size);
    }
    // Stored before the handler runs, so the handler, which gets no pointer to the data, can find
    // it as the last entry of copyData().
    machine.copyData.push_back(std::move(record));
    fakeos::Handler handler = object->handler;
    reply = handler ? handler(WM_COPYDATA, 0, 0) : 0;
    lastError = 0;
    return true;
}

std::uint16_t addGlobalAtom(const char* name) {
    if (machine.failures.addGlobalAtom || name == nullptr || *name == '\0' ||
        std::strlen(name) > MAX_ATOM_NAME)
        return 0;
    // An existing name gains a reference and keeps its number, so each successful add needs its
    // own delete.
    for (auto& [atom, entry] : machine.atoms) {
        if (entry.name == name) {
            ++entry.references;
            return atom;
        }
    }
    // The counter is 32 bits wide because a 16-bit one would wrap from 0xFFFF to 0 and never end
    // the loop. The lowest free number is taken, so a deleted atom's number can come back under
    // another name.
    for (std::uint32_t candidate = FIRST_STRING_ATOM; candidate <= 0xFFFF; ++candidate) {
        const auto atom = static_cast<std::uint16_t>(candidate);
        if (machine.atoms.count(atom) == 0) {
            machine.atoms.emplace(atom, Atom{name, 1});
            return atom;
        }
    }
    return 0;
}

void deleteGlobalAtom(std::uint16_t atom) {
    auto found = machine.atoms.find(atom);
    if (found == machine.atoms.end()) {
        ++machine.invalidReleases;
        return;
    }
    // After two adds of one name, the first delete leaves the atom resolvable by atomName and the
    // second removes it.
    if (--found->second.references == 0) machine.atoms.erase(found);
}

Handle createMapping(const char* name, std::uint32_t size, bool& alreadyExisted) {
    alreadyExisted = false;
    if (machine.failures.createMapping || size == 0) return nullptr;
    std::shared_ptr<Area> area;
    if (name != nullptr) {
        auto found = machine.names.find(name);
        if (found != machine.names.end()) {
            // The existing area is shared as it stands: the requested size is ignored and its
            // bytes are not cleared.
            area = found->second;
            alreadyExisted = true;
        }
    }
    if (!area) {
        area = std::make_shared<Area>();
        area->name = name != nullptr ? name : "";
        area->named = name != nullptr;
        area->bytes.assign(size, 0);
        // An area without a name gets no entry here and can be reached only through its handle.
        if (area->named) machine.names.emplace(area->name, area);
    }
    ++area->handles;
    Handle handle = newObjectValue();
    machine.handles.emplace(handle, HandleObject{HandleObject::Mapping, area, true, false});
    return handle;
}

// Shares the area's bytes and counts as one of its handles, so it keeps the name alive like a
// handle from createMapping. The createMapping failure switch does not affect it.
Handle openMappingReadOnly(const char* name) {
    if (name == nullptr) return nullptr;
    auto found = machine.names.find(name);
    if (found == machine.names.end()) return nullptr;
    ++found->second->handles;
    Handle handle = newObjectValue();
    machine.handles.emplace(handle,
                            HandleObject{HandleObject::Mapping, found->second, false, false});
    return handle;
}

void* mapView(Handle mapping, bool writable, std::size_t size) {
    if (machine.failures.mapView) return nullptr;
    if (machine.failures.mapViewFailAfter == 0) return nullptr;
    auto found = machine.handles.find(mapping);
    if (found == machine.handles.end() || found->second.kind != HandleObject::Mapping)
        return nullptr;
    const HandleObject& object = found->second;
    // As on Windows: no write view through a read-only handle, none larger than the area.
    if (writable && !object.writable) return nullptr;
    if (size > object.area->bytes.size()) return nullptr;
    // Counted down only once the request has passed every check, so refused calls use up nothing.
    // With 2, two views succeed (2, 1, 0) and the next call returns null; the default of -1 is
    // never counted.
    if (machine.failures.mapViewFailAfter > 0) --machine.failures.mapViewFailAfter;
    void* address = object.area->bytes.data();
    machine.views.push_back({address, object.area});
    return address;
}

// Needs the exact address that mapView returned. Where several views share that address, one call
// releases one of them.
void unmapView(const void* view) {
    auto found = std::find_if(machine.views.begin(), machine.views.end(),
                              [view](const View& v) { return v.address == view; });
    if (found == machine.views.end()) {
        ++machine.invalidReleases;
        return;
    }
    machine.views.erase(found);
}

void closeHandle(Handle handle) {
    auto found = machine.handles.find(handle);
    if (found == machine.handles.end()) {
        ++machine.invalidReleases;
        return;
    }
    // Holds the area past the erase below, since the handle may be its last owner. For an event it
    // is null.
    std::shared_ptr<Area> area = found->second.area;
    machine.handles.erase(found);
    // A named object leaves the namespace with its last handle; views keep only the bytes.
    if (area && --area->handles == 0 && !area->testOwned) dropName(area);
}

// The tests' files are real: POSIX rename replaces in one step, as MoveFileEx does.
bool replaceFile(const char* from, const char* to) {
    return std::rename(from, to) == 0;
}

std::uint32_t processId() {
    return machine.processId;
}

LocalTime localTime() {
    using namespace std::chrono;
    const LocalTime& zero = machine.localTimeAtZero;
    // The start date becomes a day count so that the clock can be added as plain milliseconds,
    // leaving month and year ends to the calendar types. From the default start, a clock of
    // 86401500 gives 2 January 2026, 00:00:01.500.
    const sys_days startDay = year_month_day{year{zero.year}, month{zero.month}, day{zero.day}};
    const sys_time<milliseconds> time = startDay + hours{zero.hour} + minutes{zero.minute} +
                                        seconds{zero.second} + milliseconds{zero.millisecond} +
                                        milliseconds{machine.clock};
    // Rounding down to whole days gives midnight of the current day; what remains is the time of
    // day.
    const sys_days today = floor<days>(time);
    const year_month_day date{today};
    const hh_mm_ss<milliseconds> clock{time - today};
    return {static_cast<std::uint16_t>(static_cast<int>(date.year())),
            static_cast<std::uint16_t>(static_cast<unsigned>(date.month())),
            static_cast<std::uint16_t>(static_cast<unsigned>(date.day())),
            static_cast<std::uint16_t>(clock.hours().count()),
            static_cast<std::uint16_t>(clock.minutes().count()),
            static_cast<std::uint16_t>(clock.seconds().count()),
            static_cast<std::uint16_t>(clock.subseconds().count())};
}

// The virtual clock itself: every wait advances it.
std::uint64_t tickMs() {
    return machine.clock;
}

void sleepMs(std::uint32_t ms) {
    virtualWait(ms);
}

// Starts unsignalled and counts in live().handles until closeHandle.
Handle createEvent() {
    Handle handle = newObjectValue();
    machine.handles.emplace(handle, HandleObject{HandleObject::Event, nullptr, false, false});
    return handle;
}

namespace {
// A closed handle or a mapping handle gives null: setEvent then does nothing, and waitEvent waits
// its full time and returns false.
HandleObject* findEvent(Handle event) {
    auto found = machine.handles.find(event);
    if (found == machine.handles.end() || found->second.kind != HandleObject::Event) return nullptr;
    return &found->second;
}
} // namespace

void setEvent(Handle event) {
    if (HandleObject* object = findEvent(event)) object->signalled = true;
}

// An event already signalled returns at once, without moving the clock or calling the hook.
// Waiting does not clear the signal, so later waits on the same event return at once too.
bool waitEvent(Handle event, std::uint32_t ms) {
    if (HandleObject* object = findEvent(event); object != nullptr && object->signalled)
        return true;
    virtualWait(ms);
    // Signalled by the onWait hook, that is "meanwhile": the waiter sees it as woken.
    HandleObject* object = findEvent(event);
    // The event is looked up afresh after the wait because the hook may have closed it.
    return object != nullptr && object->signalled;
}

} // namespace os

// ==== controls ===========================================================================

namespace fakeos {

void reset() {
    // Pointers from createArea, mapView or mappingBytes must not be used after this. A FakeFsuipc
    // still in scope remains as an object but has lost its window.
    machine = Machine{};
}

std::uint64_t now() {
    return machine.clock;
}
void advance(std::uint64_t ms) {
    // Unlike the waits, this does not call the onWait hook.
    machine.clock += ms;
}
void onWait(std::function<void(std::uint32_t ms)> hook) {
    machine.waitHook = std::move(hook);
}

os::Window createWindow(const std::string& className, Handler handler) {
    os::Window window = newObjectValue();
    machine.windows.emplace_back(window, WindowObject{className, std::move(handler), nullptr});
    return window;
}

// An unknown or already destroyed window is ignored, so a FakeFsuipc can be destroyed after
// vanish().
void destroyWindow(os::Window window) {
    auto& windows = machine.windows;
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [window](const auto& entry) { return entry.first == window; }),
                  windows.end());
}

bool windowExists(os::Window window) {
    return findWindowObject(window) != nullptr;
}

int windowSearches(const std::string& className) {
    auto found = machine.windowSearches.find(className);
    return found == machine.windowSearches.end() ? 0 : found->second;
}

const std::vector<PostedMessage>& posted() {
    return machine.posted;
}
void clearPosted() {
    machine.posted.clear();
}
const std::vector<CopyDataMessage>& copyData() {
    return machine.copyData;
}
void clearCopyData() {
    machine.copyData.clear();
}

std::uint32_t registeredMessage(const std::string& name) {
    auto found = machine.messages.find(name);
    return found == machine.messages.end() ? 0 : found->second;
}

std::uint8_t* createArea(const std::string& name, std::size_t size) {
    auto found = machine.names.find(name);
    if (found != machine.names.end()) {
        // An area that already exists under this name keeps its size and contents, and the size
        // argument is ignored. Marking it as the test's keeps the name after the program closes
        // its last handle.
        found->second->testOwned = true;
        return found->second->bytes.data();
    }
    auto area = std::make_shared<Area>();
    area->name = name;
    area->bytes.assign(size, 0);
    area->testOwned = true;
    machine.names.emplace(name, area);
    return area->bytes.data();
}

void closeArea(const std::string& name) {
    auto found = machine.names.find(name);
    if (found == machine.names.end()) return;
    std::shared_ptr<Area> area = found->second;
    area->testOwned = false;
    dropName(area);
}

std::uint8_t* mappingBytes(const std::string& name) {
    auto found = machine.names.find(name);
    return found == machine.names.end() ? nullptr : found->second->bytes.data();
}

Failures& failures() {
    return machine.failures;
}

LiveCounts live() {
    LiveCounts counts;
    counts.handles = static_cast<int>(machine.handles.size());
    counts.views = static_cast<int>(machine.views.size());
    // Counts references, not names: one name added twice counts as 2 until both are deleted.
    for (const auto& [atom, entry] : machine.atoms)
        counts.atoms += entry.references;
    return counts;
}

int invalidReleases() {
    return machine.invalidReleases;
}

void setProcessId(std::uint32_t id) {
    machine.processId = id;
}

void setLocalTimeAtZero(const os::LocalTime& time) {
    machine.localTimeAtZero = time;
}

std::string atomName(std::uint16_t atom) {
    auto found = machine.atoms.find(atom);
    return found == machine.atoms.end() ? std::string() : found->second.name;
}

// ---- FakeFsuipc -------------------------------------------------------------------------

FakeFsuipc::FakeFsuipc() {
    std::uint32_t a = HANDSHAKE_WORD_A;
    std::uint32_t b = HANDSHAKE_WORD_B;
    std::memcpy(table + 0x3304, &a, sizeof a);
    std::memcpy(table + 0x3308, &b, sizeof b);
    // FSUIPC registers its message whatever the client's failure switches say.
    ipcMessage_ = registerMessageName(FSUIPC_IPC_MESSAGE);
    // The handler holds this object's address, which is one reason the class must not be copied.
    window_ = createWindow(FSUIPC_WINDOW_CLASS,
                           [this](std::uint32_t message, os::WParam first, os::LParam second) {
                               return serve(message, first, second);
                           });
    if (WindowObject* object = findWindowObject(window_)) object->peer = this;
}

FakeFsuipc::~FakeFsuipc() {
    destroyWindow(window_);
}

void FakeFsuipc::set(std::uint32_t offset, const void* bytes, std::uint32_t size) {
    const auto* source = static_cast<const std::uint8_t*>(bytes);
    for (std::uint32_t i = 0; i < size; ++i) {
        // The sum is 64 bits wide so that a large offset cannot wrap round to the start of the
        // table. Bytes past 0xFFFF are dropped: two bytes set at 0xFFFF store only the first.
        // Unlike a client's write, this can change the handshake words.
        const std::uint64_t at = std::uint64_t{offset} + i;
        if (at < sizeof table) table[at] = source[i];
    }
}
void FakeFsuipc::setU8(std::uint32_t offset, std::uint8_t value) {
    set(offset, &value, 1);
}
void FakeFsuipc::setS16(std::uint32_t offset, std::int16_t value) {
    // Stored low byte first: -2 becomes 0xFFFE, kept as FE then FF.
    const auto u = static_cast<std::uint16_t>(value);
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(u & 0xFF),
                                   static_cast<std::uint8_t>(u >> 8)};
    set(offset, bytes, 2);
}
std::uint8_t FakeFsuipc::u8(std::uint32_t offset) const {
    return offset < sizeof table ? table[offset] : 0;
}
std::uint16_t FakeFsuipc::u16(std::uint32_t offset) const {
    // At 0xFFFF the high byte lies outside the table and reads as 0.
    return static_cast<std::uint16_t>(u8(offset) | (u8(offset + 1) << 8));
}
std::int16_t FakeFsuipc::s16(std::uint32_t offset) const {
    return static_cast<std::int16_t>(u16(offset));
}

void FakeFsuipc::vanish() {
    // Only the window goes; the table and the log stay readable.
    destroyWindow(window_);
}

// The client passes an atom whose name is also the name of its mapping, and the records are read
// from that mapping in place. A wrong message, an unknown atom or a missing mapping returns 0
// before anything is logged, so such a call leaves no trace in the log.
os::LResult FakeFsuipc::serve(std::uint32_t message, os::WParam first, os::LParam) {
    if (message != ipcMessage_) return 0;
    const std::string name = atomName(static_cast<std::uint16_t>(first & 0xFFFF));
    if (name.empty() || (first >> 16) != 0) return 0;
    auto found = machine.names.find(name);
    if (found == machine.names.end()) return 0;
    std::shared_ptr<Area> area = found->second; // kept alive across afterServe
    std::uint8_t* buffer = area->bytes.data();
    const std::uint64_t limit = std::min<std::uint64_t>(area->bytes.size(), FSUIPC_BUFFER_SIZE);
    // HandshakeZeros counts as serving; it differs only in what reads of the handshake words
    // return.
    const bool serving = mode != PeerMode::ReplyZero;

    Exchange exchange{};
    exchange.time = machine.clock;
    bool wellFormed = false;
    std::uint64_t at = 0;
    while (at + 4 <= limit) {
        const std::uint32_t id = loadU32(buffer + at);
        if (id == 0) {
            // The terminator's own four bytes count: a single write of one byte takes 12 + 1 + 4 =
            // 17. A request that never reaches a terminator is logged with 0 here.
            exchange.bytes = static_cast<std::uint32_t>(at + 4);
            wellFormed = true;
            break;
        }
        // A write (2) has id, offset and size, 12 bytes; a read (4) adds a 64-bit destination, 20
        // bytes. Any other id ends the walk, because the length of its record is unknown.
        const std::uint64_t header = id == 2 ? 12 : id == 4 ? 20 : 0;
        if (header == 0 || at + header > limit) break;
        Record record{id, loadU32(buffer + at + 4), loadU32(buffer + at + 8), 0, {}};
        const std::uint32_t size = record.size;
        const std::uint64_t data = at + header;
        // A record that does not fit ends the walk and makes the reply 0, but the records before
        // it have already been carried out and stay in effect.
        if (data + size > limit) break;
        std::uint8_t* bytes = buffer + data;
        // Only recorded for the tests. The bytes read go into the buffer behind the record's
        // header, not to this address.
        if (id == 4) record.destination = loadU64(buffer + at + 12);
        if (serving) {
            for (std::uint32_t i = 0; i < record.size; ++i) {
                const std::uint64_t offset = std::uint64_t{record.offset} + i;
                const bool own = offset >= FSUIPC_OWN_WORDS_FIRST && offset < FSUIPC_OWN_WORDS_END;
                if (id == 2) {
                    // Writes to the handshake words or past the table are skipped byte by byte,
                    // yet the log still shows all the bytes the client sent.
                    if (offset < sizeof table && !own) table[offset] = bytes[i];
                } else {
                    const bool zeroed = own && mode == PeerMode::HandshakeZeros;
                    bytes[i] = offset < sizeof table && !zeroed ? table[offset] : 0;
                }
            }
            // Taken after the loop, so for a read it holds the bytes served, not what the buffer
            // held before.
            record.data.assign(bytes, bytes + record.size);
            exchange.records.push_back(std::move(record));
        }
        at = data + size;
    }
    if (!serving) exchange.records.clear();
    // Logged before the hook runs, so the hook finds this exchange as the last entry.
    log.push_back(std::move(exchange));

    // Settled before the hook, which may change the mode or destroy the peer; a change of mode
    // affects the next exchange, not this one.
    const os::LResult reply = serving && wellFormed ? 1 : 0;
    // After this call `this` may be gone: the hook may destroy the peer.
    auto hook = afterServe;
    if (hook) hook(buffer);
    return reply;
}

} // namespace fakeos
