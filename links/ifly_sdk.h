// What the program relies on of the iFly 737NG and 747-400 SDKs: the four shared-memory
// areas, the private snapshots that every pass copies them into, the ready flag, and the
// two ways of sending a command to the simulator's window.
#pragma once

#include "platform/os.h"

#include <cstdint>
#include <cstring>

struct SdkArea {
    const char* name;
    std::uint32_t mappedSize; // bytes mapped
    std::uint32_t copiedSize; // bytes copied into the snapshot
};

// clang-format off
//                                       name                                mapped copied
inline constexpr SdkArea SDK737_AREA   {"iFly737NG_SDK_FileMappingObject",   4273,  4272};
inline constexpr SdkArea SDK737_2_AREA {"iFly737NG_SDK2_FileMappingObject",  6773,  6772};
inline constexpr SdkArea SDK747_AREA   {"iFly744_SDK_FileMappingObject",     3769,  3768};
inline constexpr SdkArea SDK747_2_AREA {"iFly744_SDK2_FileMappingObject",   10157, 10156};
// clang-format on

// One area as a connection holds it: its mapping and a read-only view of it, each null while
// not held.
struct MappedArea {
    os::Handle mapping = nullptr;
    const void* view = nullptr;

    // Opens the mapping by name and maps its view; true when both are held. A mapping whose
    // view cannot be mapped stays held, for release() or for the caller to tell a missing
    // area (no mapping) from one that cannot be read.
    bool open(const SdkArea& area);
    // Releases the view, then the mapping, each only when held; releasing twice is harmless.
    void release();
};

// readyFlag: the S32 in the last four copied bytes of each SDK2 area; only 1 means valid.
constexpr std::uint32_t READY_FLAG_737 = 0x1A70;
constexpr std::uint32_t READY_FLAG_747 = 0x27A8;
static_assert(READY_FLAG_737 + 4 == SDK737_2_AREA.copiedSize,
              "the 737 ready flag is not the last S32 copied of its SDK2 area");
static_assert(READY_FLAG_747 + 4 == SDK747_2_AREA.copiedSize,
              "the 747 ready flag is not the last S32 copied of its SDK2 area");

// A private copy of one area. Fields are read by byte offset with their type; the copies go
// through memcpy, so no field needs any alignment.
template <std::uint32_t Size> struct SdkSnapshot {
    static constexpr std::uint32_t size = Size;
    alignas(8) std::uint8_t bytes[Size];

    std::int32_t s32(std::uint32_t offset) const {
        std::int32_t v;
        std::memcpy(&v, bytes + offset, sizeof v);
        return v;
    }
    double f64(std::uint32_t offset) const {
        double v;
        std::memcpy(&v, bytes + offset, sizeof v);
        return v;
    }
    void setS32(std::uint32_t offset, std::int32_t v) { std::memcpy(bytes + offset, &v, sizeof v); }
    void setF64(std::uint32_t offset, double v) { std::memcpy(bytes + offset, &v, sizeof v); }
};

using Sdk737Snapshot = SdkSnapshot<SDK737_AREA.copiedSize>;
using Sdk737Snapshot2 = SdkSnapshot<SDK737_2_AREA.copiedSize>;
using Sdk747Snapshot = SdkSnapshot<SDK747_AREA.copiedSize>;
using Sdk747Snapshot2 = SdkSnapshot<SDK747_2_AREA.copiedSize>;

// ---- the command path -------------------------------------------------------------------

inline constexpr const char* SIM_WINDOW_CLASS = "FS98MAIN";
inline constexpr const char* SDK737_COMMAND_MESSAGE = "iFly737NG_MSG_SDK";
inline constexpr const char* GAU747_COMMAND_MESSAGE = "iFly744_MSG_GAU";

// The 747 command record, 12 bytes little-endian.
struct Sdk747Command {
    std::int32_t command;
    std::int32_t value1;
    std::int32_t value2;
};
static_assert(sizeof(Sdk747Command) == 12, "the 747 command record is not 12 bytes");

// The simulator's window and a command message number, as a connector holds them. The
// number is registered only while 0. The window is looked up while null, and a kept window
// is trusted only while it lives: the simulator replaces its window when it restarts, and a
// handle to the old one would swallow every command without a word.
struct SimLink {
    os::Window simWindow = nullptr;
    std::uint32_t commandMessage = 0;
};

// The connect step's part: a kept window that is no longer a window is forgotten, then
// whatever is missing is looked up. A live kept window is kept without a search.
void findSimWindow(SimLink& link, const char* commandMessageName);

// Whether there is a window to send the next command to: the kept one, or, when none is kept
// (it went, and no other was there to take its place then), the one there is now. The
// simulator may make its new window long after the old one went, while FSUIPC and the
// connection stay: without a new look, every later command would be lost until the next
// reconnect. The desktop is searched only while no window is kept, and only by a caller that
// has something to send.
bool simWindowForSending(SimLink& link);

// 737: PostMessageA(simWindow, sdkCommandMessage, command, value), both sign-extended.
// 747: SendMessageA(simWindow, WM_COPYDATA, 0, {gauCommandMessage, 12, &command}).
//
// Nothing is sent while the number is 0, or no window is kept and none is found
// (simWindowForSending). A post or send that fails because the window is gone forgets it,
// looks the window up again and, when one is found, goes once more to that one. Any other
// failure is not retried. True when the system took the post (or the send).
bool post737Command(SimLink& link, std::int32_t command, std::int32_t value);
bool send747Command(SimLink& link, const Sdk747Command& command);
