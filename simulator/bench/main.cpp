// VelmoraBench.exe: a stand-in for the simulator, playing FSUIPC and the iFly aircraft in one
// process, for the Wine tests, the demo and builders trying their hardware on a desk. The
// options are the rows of OPTIONS below; --help prints them with the exit codes.
//
//   VelmoraBench.exe                       FSUIPC and the "FS98MAIN" window, no aircraft
//                                          areas; tests drive it through sim_control.h
//   VelmoraBench.exe --play 737|747        the demo aircraft (demo.h), printing the offset
//                                          block and the commands it receives
//   VelmoraBench.exe --console [--plane P] bench mode, commands from standard input
//   VelmoraBench.exe --scenario FILE       bench mode, commands from a scenario file
//   VelmoraBench.exe ... --seconds N       ends after N seconds
//   VelmoraBench.exe ... --handshake A B   FSUIPC's words at 0x3304 and 0x3308 (by default
//                                          FSUIPC 5's under Prepar3D v4, sim_protocol.h)
//   VelmoraBench.exe --bare-client N       a bare FSUIPC client of a running stand-in, for N
//                                          seconds (bare_client.h)
//   VelmoraBench.exe --close-window CLASS  posts WM_CLOSE to the top-level window of that
//                                          class (exit code 0 when there was one, 1 if not)
//   VelmoraBench.exe --wait-window CLASS   waits up to 30 s (or --seconds N) for a top-level
//                                          window of that class (exit code 0 found, 1 not)
//
// The last two serve the scripts: hidden windows have no X window that xdotool could see.
//
// Exit codes: 0 done (a scenario: every expectation held), 1 a step or expectation failed (of
// a scenario or the console), 2 bad arguments or an unreadable scenario, 3 another stand-in,
// an FSUIPC window ("UIPCMAIN") or a simulator window ("FS98MAIN") exists already, 4 start-up
// failed (no display, say).
#include "simulator/bench/bench_mode.h"
#include "simulator/standin/aircraft.h"
#include "simulator/standin/bare_client.h"
#include "simulator/standin/fsuipc_peer.h"
#include "simulator/standin/sim_protocol.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace sim;

constexpr UINT_PTR TIMER_END = 2;

enum class Mode { StandIn, Demo, Console, Scenario, CloseWindow, WaitWindow, BareClient, Help };

struct Options {
    Mode mode = Mode::StandIn;
    const char* modeOption = nullptr; // the option that chose the mode
    bool planeGiven = false;
    offsetmap::Plane plane = offsetmap::Plane::B737;
    unsigned seconds = 0;        // 0: until asked to quit
    const char* value = nullptr; // the window class, or the scenario file
    // What FSUIPC's reads of 0x3304 and 0x3308 give.
    std::uint32_t versionWord = VERSION_WORD_VALUE;
    std::uint32_t signatureWord = SIGNATURE_WORD_VALUE;
};

// Each reader takes the option's words (as many as its row's value names) and says what is
// wrong in `error`.
using Words = char* const*;

bool setMode(Options& options, Mode mode, const char* option, std::string& error,
             const char* value = nullptr) {
    if (options.mode != Mode::StandIn) {
        error = std::string(options.modeOption) + " and " + option + ": one at a time";
        return false;
    }
    options.mode = mode;
    options.modeOption = option;
    options.value = value;
    return true;
}

bool readPlane(const char* option, const char* value, Options& options, std::string& error) {
    if (std::strcmp(value, "737") != 0 && std::strcmp(value, "747") != 0) {
        error = std::string(option) + " " + value +
                ": no such plane; the bench plays 737 (the iFly " +
                "737NG) or 747 (the iFly 747-400)";
        return false;
    }
    options.planeGiven = true;
    options.plane =
        std::strcmp(value, "747") == 0 ? offsetmap::Plane::B747 : offsetmap::Plane::B737;
    return true;
}

bool readSeconds(const char* option, const char* value, Options& options, std::string& error) {
    char* end = nullptr;
    const unsigned long seconds = std::strtoul(value, &end, 10);
    options.seconds = static_cast<unsigned>(seconds);
    if (end == value || *end != '\0' || seconds == 0 || seconds > 86400 || value[0] == '-') {
        error = std::string(option) + " " + value + ": a whole number of seconds from 1 to 86400";
        return false;
    }
    return true;
}

// A 32-bit word, decimal or 0x hexadecimal.
bool readWord(const char* value, std::uint32_t& word) {
    char* end = nullptr;
    const unsigned long long number = std::strtoull(value, &end, 0);
    word = static_cast<std::uint32_t>(number);
    return end != value && *end == '\0' && number <= 0xFFFFFFFFull && value[0] != '-';
}

bool readHandshake(Words words, Options& options, std::string& error) {
    if (!readWord(words[0], options.versionWord) || !readWord(words[1], options.signatureWord)) {
        error = std::string("--handshake ") + words[0] + " " + words[1] +
                ": two 32-bit words, the ones FSUIPC's reads of 0x3304 and 0x3308 give (by "
                "default 0x51510000 0xFADE000C)";
        return false;
    }
    return true;
}

// One row per option: its name, the words that follow it (null: none; one name per word),
// how they are read.
struct OptionRow {
    const char* name;
    const char* value;
    bool (*read)(Words words, Options& options, std::string& error);
    const char* help;
};
// clang-format off
constexpr OptionRow OPTIONS[] = {
    {"--play", "737|747",
     [](Words w, Options& o, std::string& e) {
         return setMode(o, Mode::Demo, "--play", e) && readPlane("--play", w[0], o, e); },
     "the demo: the plane's lights, displays and switches change every second"},
    {"--console", nullptr,
     [](Words, Options& o, std::string& e) { return setMode(o, Mode::Console, "--console", e); },
     "bench mode: commands from standard input (help lists them)"},
    {"--scenario", "FILE",
     [](Words w, Options& o, std::string& e) {
         return setMode(o, Mode::Scenario, "--scenario", e, w[0]); },
     "bench mode: the commands of a scenario file, then the end"},
    {"--plane", "737|747",
     [](Words w, Options& o, std::string& e) { return readPlane("--plane", w[0], o, e); },
     "with --console: the plane loaded at the start"},
    {"--seconds", "N",
     [](Words w, Options& o, std::string& e) { return readSeconds("--seconds", w[0], o, e); },
     "ends after N seconds (--wait-window: waits N s)"},
    {"--handshake", "A B", readHandshake,
     "0x3304 and 0x3308 read A and B (0x51510000 0xFADE000C: FSUIPC 5 on P3D v4)"},
    {"--close-window", "CLASS",
     [](Words w, Options& o, std::string& e) {
         return setMode(o, Mode::CloseWindow, "--close-window", e, w[0]); },
     "posts WM_CLOSE to that window (exit 0), 1 when there is none"},
    {"--wait-window", "CLASS",
     [](Words w, Options& o, std::string& e) {
         return setMode(o, Mode::WaitWindow, "--wait-window", e, w[0]); },
     "waits up to 30 s for that window (exit 0), 1 when it does not come"},
    {"--bare-client", "N",
     [](Words w, Options& o, std::string& e) {
         return setMode(o, Mode::BareClient, "--bare-client", e) &&
                readSeconds("--bare-client", w[0], o, e); },
     "a bare FSUIPC client of a running stand-in, for N s (scripts/perf's yardstick)"},
    {"--help", nullptr,
     [](Words, Options& o, std::string& e) { return setMode(o, Mode::Help, "--help", e); },
     "this text"},
};
// clang-format on

// How many words follow an option: one per space-separated name of its value.
int wordCount(const OptionRow& row) {
    if (row.value == nullptr) {
        return 0;
    }
    int count = 1;
    for (const char* c = row.value; *c != '\0'; ++c) {
        count += *c == ' ' ? 1 : 0;
    }
    return count;
}

struct Program {
    SimState* state = nullptr;
    HWND control = nullptr;
};
Program program;

template <typename T> bool copyRequest(const COPYDATASTRUCT& record, T& request) {
    if (record.cbData != sizeof request || record.lpData == nullptr) {
        return false;
    }
    std::memcpy(&request, record.lpData, sizeof request);
    return true;
}

// Requests that end in a byte array carry only its used part.
template <typename T>
bool copyRequestWithBytes(const COPYDATASTRUCT& record, std::uint32_t header, T& request) {
    if (record.cbData < header || record.cbData > sizeof request || record.lpData == nullptr) {
        return false;
    }
    std::memcpy(&request, record.lpData, record.cbData);
    return request.size == record.cbData - header;
}

bool handleRequest(const COPYDATASTRUCT& record) {
    switch (record.dwData) {
    case REQUEST_WRITE_OFFSETS: {
        static WriteOffsets request;
        return copyRequestWithBytes(record, WRITE_OFFSETS_HEADER, request) &&
               writeOffsets(request.offset, request.bytes, request.size);
    }
    case REQUEST_WRITE_AT_WRITE_BACK: {
        static WriteOffsets request;
        return copyRequestWithBytes(record, WRITE_OFFSETS_HEADER, request) &&
               writeAtNextWriteBack(request.offset, request.bytes, request.size);
    }
    case REQUEST_READ_OFFSETS: {
        ReadOffsets request;
        return copyRequest(record, request) &&
               readOffsets(request.offset, program.state->readBack, request.size);
    }
    case REQUEST_FSUIPC_MODE: {
        ModeRequest request;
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
    case REQUEST_SCRIBBLE: {
        FlagRequest request;
        if (!copyRequest(record, request)) {
            return false;
        }
        setScribble(request.on != 0);
        return true;
    }
    case REQUEST_CLEAR_LOGS:
        clearExchangeLog();
        clearCommandLog();
        return true;
    case REQUEST_QUIT:
        PostQuitMessage(0);
        return true;
    default:
        return false;
    }
}

LRESULT CALLBACK controlWindowProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (benchMessage(message, first, second)) {
        return 0;
    }
    switch (message) {
    case WM_COPYDATA:
        return handleRequest(*reinterpret_cast<const COPYDATASTRUCT*>(second)) ? 1 : 0;
    case WM_TIMER:
        if (first == TIMER_END) {
            PostQuitMessage(0);
        }
        return 0;
    case WM_CLOSE:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, first, second);
    }
}

BOOL WINAPI consoleHandler(DWORD) {
    PostMessageA(program.control, WM_CLOSE, 0, 0);
    return TRUE;
}

bool parseOptions(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const OptionRow* row = nullptr;
        for (const OptionRow& option : OPTIONS) {
            if (std::strcmp(argv[i], option.name) == 0) {
                row = &option;
            }
        }
        if (row == nullptr) {
            error = std::string("unknown option \"") + argv[i] + "\"";
            return false;
        }
        const int count = wordCount(*row);
        if (argc - 1 - i < count) {
            error = std::string(row->name) + " needs " + row->value;
            return false;
        }
        if (!row->read(argv + i + 1, options, error)) {
            return false;
        }
        i += count;
    }
    if (options.planeGiven && options.mode != Mode::Console && options.mode != Mode::Demo) {
        error = "--plane goes with --console (a scenario loads its plane with its line "
                "\"aircraft 737\" or \"aircraft 747\")";
        return false;
    }
    return true;
}

void printHelp(std::FILE* out) {
    std::fprintf(
        out,
        "VelmoraBench.exe: FSUIPC (the \"UIPCMAIN\" window, its IPC protocol, a 64 KiB\n"
        "offset table) and the iFly aircraft (its SDK areas, the ready flag, the \"FS98MAIN\"\n"
        "window that receives commands) in one program, run instead of the simulator.\n"
        "Velmora.exe and your own FSUIPC clients and hardware connect to it as to the\n"
        "real ones. It needs a display (under Wine: an X display).\n\n"
        "Without options it serves the tests (driven through its control window).\n\n");
    for (const OptionRow& option : OPTIONS) {
        char name[40];
        std::snprintf(name, sizeof name, "%s %s", option.name,
                      option.value != nullptr ? option.value : "");
        std::fprintf(out, "  %-24s %s\n", name, option.help);
    }
    std::fprintf(out,
                 "\nExit codes: 0 done (a scenario: every expectation held); 1 a step or\n"
                 "expectation failed (the end names each); 2 bad arguments or scenario;\n"
                 "3 another bench, an FSUIPC window or a simulator window exists already;\n"
                 "4 start-up failed (no display, say).\n\n%s",
                 bench::helpText());
}

int closeWindow(const char* className) {
    HWND window = FindWindowExA(nullptr, nullptr, className, nullptr);
    if (window == nullptr) {
        return 1;
    }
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

// What a window of the real simulator would take from us; null when none exists.
const char* occupiedBy() {
    if (FindWindowExA(nullptr, nullptr, "UIPCMAIN", nullptr) != nullptr) {
        return "an FSUIPC window (class UIPCMAIN) exists already: a simulator with FSUIPC, "
               "or another FSUIPC server, is running";
    }
    if (FindWindowExA(nullptr, nullptr, "FS98MAIN", nullptr) != nullptr) {
        return "a simulator window (class FS98MAIN) exists already: a simulator is running";
    }
    return nullptr;
}

// Whether this session can make windows at all: without a display (under Wine, no X
// display) it cannot, and nothing of the stand-in would work.
bool windowsWork() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "VelmoraBenchProbe";
    RegisterClassA(&windowClass);
    HWND probe = CreateWindowExA(0, windowClass.lpszClassName, "", WS_OVERLAPPEDWINDOW, 0, 0, 10,
                                 10, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (probe == nullptr) {
        return false;
    }
    DestroyWindow(probe);
    return true;
}

int run(const Options& options, const BenchSetup* setup) {
    HANDLE stateMapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                             sizeof(SimState), SIM_STATE_MAPPING);
    if (stateMapping == nullptr) {
        std::fprintf(stderr, "VelmoraBench: start-up failed (no state mapping)\n");
        return 4;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        std::fprintf(stderr, "VelmoraBench: another VelmoraBench is running; end it first\n");
        CloseHandle(stateMapping);
        return 3;
    }
    if (const char* other = occupiedBy()) {
        std::fprintf(stderr,
                     "VelmoraBench: %s.\nThe bench plays FSUIPC and the simulator itself: close "
                     "the simulator (and its FSUIPC) first.\n",
                     other);
        CloseHandle(stateMapping);
        return 3;
    }
    if (!windowsWork()) {
        std::fprintf(stderr, "VelmoraBench: cannot create windows: a display is needed (under "
                             "Wine an X display: set DISPLAY, or run it through "
                             "tests/wine/wine-env or xvfb-run)\n");
        CloseHandle(stateMapping);
        return 4;
    }
    program.state =
        static_cast<SimState*>(MapViewOfFile(stateMapping, FILE_MAP_WRITE, 0, 0, sizeof(SimState)));
    if (program.state == nullptr) {
        std::fprintf(stderr, "VelmoraBench: start-up failed (no state view)\n");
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
    const bool fsuipcUp = startFsuipc(program.state, options.versionWord, options.signatureWord);
    const bool aircraftUp = fsuipcUp && startAircraft(program.state);
    if (!aircraftUp) {
        std::fprintf(stderr, "VelmoraBench: start-up failed (%s)\n",
                     fsuipcUp ? "the aircraft" : "FSUIPC");
        exitCode = 4;
    } else {
        if (setup != nullptr) {
            prepareBench(program.state, *setup);
        }
        // The state is marked ready and the window created last: a client that finds this
        // window finds everything else ready (a bench's aircraft too).
        storeCounter(program.state->magic, SIM_STATE_MAGIC);
        program.control =
            CreateWindowExA(0, SIM_CONTROL_CLASS, "VelmoraBench", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                            100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (program.control == nullptr) {
            std::fprintf(stderr, "VelmoraBench: start-up failed (the control window)\n");
            exitCode = 4;
        }
    }
    if (exitCode == 0) {
        SetConsoleCtrlHandler(consoleHandler, TRUE);
        if (setup != nullptr) {
            startBench(program.control);
        }
        if (options.seconds != 0) {
            SetTimer(program.control, TIMER_END, options.seconds * 1000u, nullptr);
        }
        MSG message;
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (setup != nullptr) {
            exitCode = benchExitCode();
        }
        DestroyWindow(program.control);
        program.control = nullptr;
    }
    // Harmless for what never started.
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
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "VelmoraBench: %s; VelmoraBench.exe --help lists the options\n",
                     error.c_str());
        return 2;
    }
    BenchSetup setup;
    switch (options.mode) {
    case Mode::Help:
        printHelp(stdout);
        return 0;
    case Mode::CloseWindow:
        return closeWindow(options.value);
    case Mode::WaitWindow:
        return waitWindow(options.value, options.seconds);
    case Mode::BareClient:
        return runBareClient(options.seconds);
    case Mode::StandIn:
        return run(options, nullptr);
    case Mode::Demo:
        setup.demo = true;
        break;
    case Mode::Console:
        setup.console = true;
        break;
    case Mode::Scenario:
        if (!readScenario(options.value, setup.steps)) {
            return 2;
        }
        setup.scenario = true;
        break;
    }
    if (options.planeGiven) {
        setup.plane = options.plane;
    }
    return run(options, &setup);
}
