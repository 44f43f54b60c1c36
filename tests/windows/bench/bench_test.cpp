// VelmoraBench.exe as a builder uses it: the example scenarios run against Velmora.exe (each
// must pass), the console read from standard input, and the start-ups it refuses: beside an
// FSUIPC or simulator window, with a scenario that does not parse. (Without a display:
// without-display, since a Wine process keeps the display whatever its Windows environment.)
#include "../connectors/velmora_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using winetest::WAIT_MS;

// Generous: the 737 example takes about 20 s on a quiet machine, most of it reconnects.
constexpr std::uint32_t SCENARIO_LIMIT_MS = 240000;

std::string example(const char* name) {
    return std::string(VELMORA_EXAMPLES) + "\\" + name;
}

// Runs the scenario in the bench, with Velmora.exe for the plane beside it, and expects the
// bench to end with 0 (every expectation held).
void expectScenarioPasses(const char* file, const e2e::Plane& plane) {
    winetest::Sim bench;
    const std::string arguments = "--scenario \"" + example(file) + "\"";
    ASSERT_TRUE(bench.start(arguments.c_str()));
    e2e::VelmoraRun velmora;
    ASSERT_NO_FATAL_FAILURE(e2e::startVelmora(velmora, plane));
    ASSERT_NE(velmora.waitMainWindow(), nullptr);
    std::uint32_t exitCode = 99;
    ASSERT_TRUE(bench.waitExit(SCENARIO_LIMIT_MS, &exitCode)) << file << " did not end";
    EXPECT_EQ(exitCode, 0u) << file << ": an expectation failed (the bench's output says which)";
    e2e::closeAndExpectCleanExit(velmora, file);
}

TEST(BenchScenario, The737ExamplePassesAgainstVelmora) {
    const e2e::Plane plane{"737", e2e::SETTINGS_737, nullptr, &winetest::Sim::openAircraft737};
    expectScenarioPasses("bench-737.txt", plane);
}

TEST(BenchScenario, The747ExamplePassesAgainstVelmora) {
    const e2e::Plane plane{"747", e2e::SETTINGS_747,
                           "iFly 747 mode of Velmora is ALPHA STAGE! NO SUPPORT GIVEN!",
                           &winetest::Sim::openAircraft747};
    expectScenarioPasses("bench-747.txt", plane);
}

// ---- the bench with its standard input and output in files ---------------------------------

struct BenchRun {
    bool ended = false;
    std::uint32_t exitCode = 99;
    std::string output; // standard output and error
};

BenchRun runBench(const std::string& arguments, const std::string& input) {
    BenchRun run;
    winetest::TempFolder folder;
    if (!folder.write("input.txt", input)) {
        ADD_FAILURE() << "cannot write the input";
        return run;
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE in = CreateFileA(folder.file("input.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                            &inherited, OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileA(folder.file("output.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                             &inherited, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = out;
    std::string commandLine = "\"" + std::string(winetest::simExe()) + "\" " + arguments;
    PROCESS_INFORMATION info{};
    const bool started = CreateProcessA(winetest::simExe(), commandLine.data(), nullptr, nullptr,
                                        TRUE, 0, nullptr, nullptr, &startup, &info);
    CloseHandle(in);
    CloseHandle(out);
    if (!started) {
        ADD_FAILURE() << "cannot start " << commandLine;
        return run;
    }
    CloseHandle(info.hThread);
    run.ended = WaitForSingleObject(info.hProcess, WAIT_MS) == WAIT_OBJECT_0;
    if (!run.ended) {
        TerminateProcess(info.hProcess, 9);
        WaitForSingleObject(info.hProcess, WAIT_MS);
    }
    DWORD code = 99;
    GetExitCodeProcess(info.hProcess, &code);
    run.exitCode = code;
    CloseHandle(info.hProcess);
    HANDLE result = CreateFileA(folder.file("output.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    char buffer[4096];
    DWORD read = 0;
    while (result != INVALID_HANDLE_VALUE &&
           ReadFile(result, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        run.output.append(buffer, read);
    }
    if (result != INVALID_HANDLE_VALUE) {
        CloseHandle(result);
    }
    return run;
}

void expectOutput(const BenchRun& run, const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
        EXPECT_NE(run.output.find(part), std::string::npos) << "no \"" << part << "\" in:\n"
                                                            << run.output;
    }
}

TEST(BenchConsole, CarriesOutTypedCommandsAndDecodesTheBlock) {
    const BenchRun run = runBench("--console --plane 737", "set SDK+0x018 1\n"
                                                           "set 0x9430 12345\r\n"
                                                           "write 0x9402 byte 5\n"
                                                           "show 0x9402\n"
                                                           "show 0x9430\n"
                                                           "expect 0x9402 byte 5 within 1\n"
                                                           "bogus\n"
                                                           "quit\n"
                                                           "set SDK+0x024 1\n");
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    expectOutput(run, {
                          "aircraft: the 737 loaded, ready flag 1",
                          "set SDK+0x018 (S32) = 1",
                          "hardware writes 5 into 0x9402",
                          "0x9402  lights  byte 0x05    00000101 on: 0 SDK+0x018, 2 SDK+0x030  "
                          "[the aircraft calls for 00000001]",
                          "0x9430  display word 0x0000  0  [the aircraft shows 12345]",
                          "expect 0x9402 byte 5 within 1: held",
                          "error: unknown command \"bogus\"",
                      });
    EXPECT_EQ(run.output.find("SDK+0x024"), std::string::npos) << "a line after quit ran";
}

TEST(BenchConsole, TheEndOfInputEndsIt) {
    const BenchRun run = runBench("--console", "aircraft 747\nshow 0x9402\n");
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    expectOutput(run, {"0x9402  lights  byte 0x00    00000000"});
}

// ---- start-ups it refuses ----------------------------------------------------------------

// A hidden top-level window of the class, as the simulator or FSUIPC has it.
class ForeignWindow {
  public:
    explicit ForeignWindow(const char* className) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = className;
        RegisterClassA(&windowClass);
        window_ = CreateWindowExA(0, className, "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    ~ForeignWindow() {
        if (window_ != nullptr) {
            DestroyWindow(window_);
        }
    }
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;
    bool made() const { return window_ != nullptr; }

  private:
    HWND window_ = nullptr;
};

TEST(BenchStartUp, RefusesBesideFsuipcOrASimulatorWindow) {
    struct Case {
        const char* className;
        const char* says;
    };
    const Case cases[] = {
        {"UIPCMAIN", "an FSUIPC window (class UIPCMAIN) exists already"},
        {"FS98MAIN", "a simulator window (class FS98MAIN) exists already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        ForeignWindow window(c.className);
        ASSERT_TRUE(window.made());
        const BenchRun run = runBench("--console --plane 737", "");
        ASSERT_TRUE(run.ended) << run.output;
        EXPECT_EQ(run.exitCode, 3u) << run.output;
        expectOutput(run, {c.says, "close the simulator"});
    }
}

TEST(BenchStartUp, AScenarioThatDoesNotParseNamesItsLines) {
    winetest::TempFolder folder;
    ASSERT_TRUE(folder.write("bad.txt", "aircraft 737\nset nowhere 1\nexpect 0x9402 byte\n"));
    const BenchRun run = runBench("--scenario \"" + folder.file("bad.txt") + "\"", "");
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.exitCode, 2u) << run.output;
    expectOutput(run, {"bad.txt: line 2: not a field: \"nowhere\"", "bad.txt: line 3: "});
    const BenchRun missing = runBench("--scenario \"" + folder.file("none.txt") + "\"", "");
    EXPECT_EQ(missing.exitCode, 2u) << missing.output;
    expectOutput(missing, {"cannot read the scenario"});
    EXPECT_EQ(runBench("--plane 737", "").exitCode, 2u) << "--plane needs --console";
}

} // namespace
