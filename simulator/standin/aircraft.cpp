/*
 * Plays the simulator side that a client sees: named shared memory areas and a hidden window that
 * takes commands. An area is opened by openArea, filled through setField or areaBytes and let go
 * by closeArea, while commands arrive in simWindowProc and end in a ring log inside SimState. One
 * Aircraft object holds the handles, views, message ids and state pointer without a lock, so calls
 * must stay on one thread. startAircraft has to come before commands are logged or the log is
 * cleared, because both write through that pointer.
 */
#include "simulator/standin/aircraft.h"

#include "simulator/standin/sim_clock.h"

#include <windows.h>

#include <cstring>

namespace sim {

namespace {

// The add-ons' names and sizes, written here on their own rather than taken from the
// program's header, so that a mistake there shows up in the Wine tests.
// clang-format off
constexpr AreaInfo AREAS[AREA_COUNT] = {
    {"iFly737NG_SDK_FileMappingObject",   4273},
    {"iFly737NG_SDK2_FileMappingObject",  6773},
    {"iFly744_SDK_FileMappingObject",     3769},
    {"iFly744_SDK2_FileMappingObject",   10157},
};
// clang-format on

constexpr const char* SIM_WINDOW_CLASS = "FS98MAIN";
constexpr const char* MESSAGE_737 = "iFly737NG_MSG_SDK";
constexpr const char* MESSAGE_744 = "iFly744_MSG_GAU";

// Handles and views share the area index. openArea fills both or neither, so a non-null view is
// the test for an open area.
struct Aircraft {
    SimState* state = nullptr;
    HWND window = nullptr;
    UINT message737 = 0;
    UINT message744 = 0;
    HANDLE mappings[AREA_COUNT] = {};
    std::uint8_t* views[AREA_COUNT] = {};
};
Aircraft aircraft;

void logCommand(std::uint32_t kind, std::int32_t command, std::int32_t value1,
                std::int32_t value2) {
    SimState& state = *aircraft.state;
    // The count runs on and its remainder picks the slot, so once the log is full the newest
    // command replaces the oldest. The count is raised last, after the entry and its time are
    // written.
    const std::uint32_t n = state.commandCount;
    state.commands[n % COMMAND_LOG_SIZE] = {kind, command, value1, value2, GetTickCount64()};
    state.commandTimesUs[n % COMMAND_LOG_SIZE] = clockUs();
    storeCounter(state.commandCount, n + 1);
}

// Window parameters carry the sender's S32 values sign-extended; the low 32 bits are them.
std::int32_t low32(std::uintptr_t parameter) {
    // For example, a parameter of 0xFFFFFFFFFFFFFFFF is cut to 0xFFFFFFFF and becomes -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(parameter));
}

LRESULT CALLBACK simWindowProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    // The id is 0 until it has been registered, and 0 is also WM_NULL, which must not pass for a
    // command.
    if (message != 0 && message == aircraft.message737) {
        logCommand(COMMAND_737_POSTED, low32(first), low32(static_cast<std::uintptr_t>(second)), 0);
        return 0;
    }
    if (message == WM_COPYDATA) {
        const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(second);
        // Twelve bytes fill the three 32-bit values exactly. Any other word or length is logged by
        // its word and byte count alone, without reading its data.
        if (record->dwData == aircraft.message744 && record->cbData == 12 &&
            record->lpData != nullptr) {
            std::int32_t values[3];
            std::memcpy(values, record->lpData, sizeof values);
            logCommand(COMMAND_744_COPYDATA, values[0], values[1], values[2]);
        } else {
            logCommand(COMMAND_OTHER_COPYDATA, low32(record->dwData),
                       static_cast<std::int32_t>(record->cbData), 0);
        }
        return TRUE;
    }
    return DefWindowProcA(window, message, first, second);
}

// The counters live in the state mapping, which exists only between startAircraft and the
// end; before that (a start-up that failed earlier) there is nothing to count into.
void updateAreaBits() {
    if (aircraft.state == nullptr) {
        return;
    }
    std::uint32_t bits = 0;
    for (std::uint32_t area = 0; area < AREA_COUNT; ++area) {
        if (aircraft.views[area] != nullptr) {
            // The bit number is the area index: with areas 0 and 2 open, the result is 1 | 4 = 5.
            bits |= 1u << area;
        }
    }
    storeCounter(aircraft.state->areasOpen, bits);
}

} // namespace

const AreaInfo& areaInfo(std::uint32_t area) {
    return AREAS[area];
}

bool startAircraft(SimState* state) {
    // Set first, because setSimWindow reports through it and logCommand needs it as soon as the
    // window exists.
    aircraft.state = state;
    aircraft.message737 = RegisterWindowMessageA(MESSAGE_737);
    aircraft.message744 = RegisterWindowMessageA(MESSAGE_744);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = simWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = SIM_WINDOW_CLASS;
    RegisterClassA(&windowClass);
    // A message that failed to register ends the chain before a window is made; a missing window
    // class shows up as a window that cannot be created.
    return aircraft.message737 != 0 && aircraft.message744 != 0 && setSimWindow(true);
}

void stopAircraft() {
    for (std::uint32_t area = 0; area < AREA_COUNT; ++area) {
        closeArea(area);
    }
    setSimWindow(false);
    // Cleared last, so that closing the areas and the window can still update their counters.
    aircraft.state = nullptr;
}

bool openArea(std::uint32_t area) {
    if (area >= AREA_COUNT) {
        return false;
    }
    if (aircraft.views[area] != nullptr) {
        return true;
    }
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        AREAS[area].size, AREAS[area].name);
    if (mapping == nullptr) {
        return false;
    }
    // A client may still hold the area of an earlier run alive: then it is that one,
    // zeroed like a new one.
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, AREAS[area].size);
    if (view == nullptr) {
        CloseHandle(mapping);
        return false;
    }
    std::memset(view, 0, AREAS[area].size);
    aircraft.mappings[area] = mapping;
    aircraft.views[area] = static_cast<std::uint8_t*>(view);
    updateAreaBits();
    return true;
}

bool closeArea(std::uint32_t area) {
    if (area >= AREA_COUNT) {
        return false;
    }
    // View and handle are tested separately, so closing a closed area releases nothing and still
    // returns true.
    if (aircraft.views[area] != nullptr) {
        UnmapViewOfFile(aircraft.views[area]);
        aircraft.views[area] = nullptr;
    }
    if (aircraft.mappings[area] != nullptr) {
        CloseHandle(aircraft.mappings[area]);
        aircraft.mappings[area] = nullptr;
    }
    updateAreaBits();
    return true;
}

std::uint8_t* areaBytes(std::uint32_t area) {
    return area < AREA_COUNT ? aircraft.views[area] : nullptr;
}

bool setField(std::uint32_t area, std::uint32_t offset, const std::uint8_t* bytes,
              std::uint32_t size) {
    std::uint8_t* view = areaBytes(area);
    // Subtracting from the area size avoids the overflow that offset + size could have. In area 0,
    // with 4273 bytes, offset 4270 leaves 3 bytes, so a size of 4 is refused.
    if (view == nullptr || offset > AREAS[area].size || size > AREAS[area].size - offset) {
        return false;
    }
    std::memcpy(view + offset, bytes, size);
    return true;
}

bool setSimWindow(bool present) {
    if (present && aircraft.window == nullptr) {
        // Hidden but top-level, so that FindWindowExA finds it.
        aircraft.window =
            CreateWindowExA(0, SIM_WINDOW_CLASS, "P3Dv4 stand-in", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                            100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    } else if (!present && aircraft.window != nullptr) {
        DestroyWindow(aircraft.window);
        aircraft.window = nullptr;
    }
    if (aircraft.state != nullptr) {
        storeCounter(aircraft.state->simWindowOpen, aircraft.window != nullptr ? 1 : 0);
    }
    // After a request to create, false means that CreateWindowExA failed.
    return (aircraft.window != nullptr) == present;
}

void clearCommandLog() {
    // Old entries stay in memory; the next command takes slot 0 again.
    storeCounter(aircraft.state->commandCount, 0);
}

} // namespace sim
