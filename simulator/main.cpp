// VelmoraSim.exe: a stand-in for the simulator, playing FSUIPC and the iFly aircraft in one
// process, for the Wine tests and the demo.
//
//   VelmoraSim.exe                       FSUIPC and the "FS98MAIN" window, no aircraft
//                                        areas; tests drive it through sim_control.h
//   VelmoraSim.exe --play 737|747        the demo aircraft (demo.h), printing the offset
//                                        block and the commands it receives
//   VelmoraSim.exe ... --seconds N       ends after N seconds
//   VelmoraSim.exe --close-window CLASS  posts WM_CLOSE to the top-level window of that
//                                        class (exit code 0 when there was one, 1 if not)
//   VelmoraSim.exe --wait-window CLASS   waits up to 30 s (or --seconds N) for a top-level
//                                        window of that class (exit code 0 found, 1 not)
//
// The last two serve the scripts: hidden windows have no X window that xdotool could see.
//
// Exit codes: 0 done, 2 bad arguments, 3 another stand-in (or another FSUIPC window) runs,
// 4 start-up failed.
#include "simulator/aircraft.h"
#include "simulator/demo.h"
#include "simulator/fsuipc_peer.h"
#include "simulator/sim_protocol.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace sim;

// Both timers belong to the one control window, so the ids must differ: WM_TIMER carries the id in
// its first parameter.
constexpr UINT_PTR TIMER_DEMO = 1;
constexpr UINT_PTR TIMER_END = 2;

struct Options {
    bool play = false;
    DemoPlane plane = DemoPlane::B737;
    unsigned seconds = 0; // 0: until asked to quit
    const char* closeWindowClass = nullptr;
    const char* waitWindowClass = nullptr;
};

// Global because the window procedure and the console handler are handed no pointer to it. The
// state pointer is valid from the mapping in run() until its clean-up, and control is null outside
// the window's life.
struct Program {
    SimState* state = nullptr;
    HWND control = nullptr;
    bool playing = false;
};
Program program;

template <typename T> bool copyRequest(const COPYDATASTRUCT& record, T& request) {
    // The size must match exactly before the copy, so a sender with a different struct size is
    // refused instead of half read.
    if (record.cbData != sizeof request || record.lpData == nullptr) {
        return false;
    }
    std::memcpy(&request, record.lpData, sizeof request);
    return true;
}

// Requests that end in a byte array carry only its used part.
template <typename T>
bool copyRequestWithBytes(const COPYDATASTRUCT& record, std::uint32_t header, T& request) {
    // At least the header, at most the whole struct: the lower bound keeps cbData - header from
    // wrapping below zero, the upper one keeps the copy inside request.
    if (record.cbData < header || record.cbData > sizeof request || record.lpData == nullptr) {
        return false;
    }
    std::memcpy(&request, record.lpData, record.cbData);
    // The stated size must equal the bytes sent. With a 12-byte header, a record of 15 bytes would
    // have to say 3; a larger number would hand on bytes left from an earlier request, since the
    // callers' structs are static.
    return request.size == record.cbData - header;
}

bool handleRequest(const COPYDATASTRUCT& record) {
    switch (record.dwData) {
    case REQUEST_WRITE_OFFSETS: {
        static WriteOffsets request;
        return copyRequestWithBytes(record, WRITE_OFFSETS_HEADER, request) &&
               writeOffsets(request.offset, request.bytes, request.size);
    }
    case REQUEST_READ_OFFSETS: {
        ReadOffsets request;
        // The bytes read go into readBack in the shared state; the message's reply says only
        // whether the read worked.
        return copyRequest(record, request) &&
               readOffsets(request.offset, program.state->readBack, request.size);
    }
    case REQUEST_FSUIPC_MODE: {
        ModeRequest request;
        // The mode arrives as a raw number. Compared as unsigned, one test refuses both ends, as
        // -1 becomes 4294967295. Vanish therefore has to stay the highest mode.
        if (!copyRequest(record, request) || static_cast<std::uint32_t>(request.mode) >
                                                 static_cast<std::uint32_t>(FsuipcMode::Vanish)) {
            return false;
        }
        setFsuipcMode(request.mode);
        return true;
    }
    case REQUEST_OPEN_AREA: {
        AreaRequest request;
        return copyRequest(record, request) && openArea(request.area);
    }
    case REQUEST_CLOSE_AREA: {
        AreaRequest request;
        return copyRequest(record, request) && closeArea(request.area);
    }
    case REQUEST_SET_FIELD: {
        static SetField request;
        return copyRequestWithBytes(record, SET_FIELD_HEADER, request) &&
               setField(request.area, request.offset, request.bytes, request.size);
    }
    case REQUEST_SIM_WINDOW: {
        FlagRequest request;
        return copyRequest(record, request) && setSimWindow(request.on != 0);
    }
    case REQUEST_OWN_WORDS: {
        OwnWords request;
        if (!copyRequest(record, request)) {
            return false;
        }
        setOwnWords(request.version, request.signature);
        return true;
    }
    case REQUEST_CLEAR_LOGS:
        clearExchangeLog();
        clearCommandLog();
        return true;
    case REQUEST_QUIT:
        // This only queues the quit, so the sender still gets its reply of 1 before the loop in
        // run() ends.
        PostQuitMessage(0);
        return true;
    default:
        return false;
    }
}

LRESULT CALLBACK controlWindowProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    switch (message) {
    case WM_COPYDATA:
        return handleRequest(*reinterpret_cast<const COPYDATASTRUCT*>(second)) ? 1 : 0;
    case WM_TIMER:
        if (first == TIMER_DEMO) {
            demoTick();
        } else if (first == TIMER_END) {
            PostQuitMessage(0);
        }
        return 0;
    case WM_CLOSE:
        // DefWindowProcA would destroy the window here. Ending the loop instead lets run() make
        // the last demoTick and clean up in order.
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, first, second);
    }
}

// Windows calls this on a thread of its own, so it leaves the demo's state alone and just posts a
// close to the main thread. Returning TRUE keeps the default handler from ending the process.
BOOL WINAPI consoleHandler(DWORD) {
    PostMessageA(program.control, WM_CLOSE, 0, 0);
    return TRUE;
}

// An option without its value falls through to the last else and fails, as does an unknown word. A
// repeated option overwrites the earlier one.
bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(arg, "--play") == 0 && value != nullptr) {
            options.play = true;
            if (std::strcmp(value, "737") == 0) {
                options.plane = DemoPlane::B737;
            } else if (std::strcmp(value, "747") == 0) {
                options.plane = DemoPlane::B747;
            } else {
                return false;
            }
            ++i;
        } else if (std::strcmp(arg, "--seconds") == 0 && value != nullptr) {
            char* end = nullptr;
            const unsigned long seconds = std::strtoul(value, &end, 10);
            // Refuses text without digits, trailing characters as in 10s, and 0, which in Options
            // means no limit. The cap keeps the later product at 86400000 milliseconds or less,
            // well inside the timer's unsigned range.
            if (end == value || *end != '\0' || seconds == 0 || seconds > 86400) {
                return false;
            }
            options.seconds = static_cast<unsigned>(seconds);
            ++i;
        } else if (std::strcmp(arg, "--close-window") == 0 && value != nullptr) {
            options.closeWindowClass = value;
            ++i;
        } else if (std::strcmp(arg, "--wait-window") == 0 && value != nullptr) {
            options.waitWindowClass = value;
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

int closeWindow(const char* className) {
    HWND window = FindWindowExA(nullptr, nullptr, className, nullptr);
    if (window == nullptr) {
        return 1;
    }
    // Posted, not sent: exit code 0 says that the request was queued, not that the window has
    // closed.
    PostMessageA(window, WM_CLOSE, 0, 0);
    return 0;
}

int waitWindow(const char* className, unsigned seconds) {
    const ULONGLONG end = GetTickCount64() + (seconds != 0 ? seconds : 30) * 1000ull;
    while (FindWindowExA(nullptr, nullptr, className, nullptr) == nullptr) {
        if (GetTickCount64() >= end) {
            return 1;
        }
        Sleep(20);
    }
    return 0;
}

int run(const Options& options) {
    HANDLE stateMapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                             sizeof(SimState), SIM_STATE_MAPPING);
    if (stateMapping == nullptr) {
        return 4;
    }
    // Creating a mapping that exists still succeeds and tells so only through GetLastError, so no
    // call that may change the last error can come between. The mapping's name thus admits one
    // instance at a time; the window search also catches an FSUIPC that has no such mapping.
    if (GetLastError() == ERROR_ALREADY_EXISTS ||
        FindWindowExA(nullptr, nullptr, "UIPCMAIN", nullptr)) {
        std::fprintf(stderr, "VelmoraSim: another stand-in or FSUIPC is running\n");
        CloseHandle(stateMapping);
        return 3;
    }
    program.state =
        static_cast<SimState*>(MapViewOfFile(stateMapping, FILE_MAP_WRITE, 0, 0, sizeof(SimState)));
    if (program.state == nullptr) {
        CloseHandle(stateMapping);
        return 4;
    }
    program.state->processId = GetCurrentProcessId();

    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = controlWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = SIM_CONTROL_CLASS;
    RegisterClassA(&windowClass);

    int exitCode = 0;
    // The demo uses the offsets and the areas, so it starts after the other two, and || skips the
    // rest after the first failure. A failure does not return here but falls through to the shared
    // clean-up.
    if (!startFsuipc(program.state) || !startAircraft(program.state) ||
        (options.play && !startDemo(program.state, options.plane))) {
        std::fprintf(stderr, "VelmoraSim: start-up failed\n");
        exitCode = 4;
    } else {
        // The state is marked ready and the window created last: a client that finds this
        // window finds everything else ready.
        storeCounter(program.state->magic, SIM_STATE_MAGIC);
        program.control =
            CreateWindowExA(0, SIM_CONTROL_CLASS, "VelmoraSim", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                            nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (program.control == nullptr) {
            exitCode = 4;
        }
    }
    if (exitCode == 0) {
        SetConsoleCtrlHandler(consoleHandler, TRUE);
        if (options.play) {
            SetTimer(program.control, TIMER_DEMO, DEMO_TICK_MS, nullptr);
        }
        if (options.seconds != 0) {
            SetTimer(program.control, TIMER_END, options.seconds * 1000u, nullptr);
        }
        MSG message;
        // GetMessageA gives 0 for the quit message and -1 for an error; the test ends the loop on
        // both.
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (options.play) {
            demoTick(); // the last changes before the end
        }
        DestroyWindow(program.control);
        program.control = nullptr;
    }
    // Reached after a failed start as well, so both stop functions must accept a start that failed
    // or never ran. They come before the unmapping because both peers were given the pointer into
    // the view.
    stopFsuipc();
    stopAircraft();
    UnmapViewOfFile(program.state);
    program.state = nullptr;
    CloseHandle(stateMapping);
    return exitCode;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: VelmoraSim.exe [--play 737|747] [--seconds N]\n"
                             "       VelmoraSim.exe --close-window CLASS\n"
                             "       VelmoraSim.exe --wait-window CLASS [--seconds N]\n");
        return 2;
    }
    if (options.closeWindowClass != nullptr) {
        return closeWindow(options.closeWindowClass);
    }
    if (options.waitWindowClass != nullptr) {
        return waitWindow(options.waitWindowClass, options.seconds);
    }
    return run(options);
}
