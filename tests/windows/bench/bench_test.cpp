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
    // The bench is declared and started first, so Velmora finds it there, and as locals go in
    // reverse order Velmora's object is destroyed before the bench's, even when an assertion
    // leaves early.
    winetest::Sim bench;
    const std::string arguments = "--scenario \"" + example(file) + "\"";
    ASSERT_TRUE(bench.start(arguments.c_str()));
    e2e::VelmoraRun velmora;
    // A fatal failure inside the helper returns only from the helper; the wrapper makes it end
    // this function too, rather than go on to wait for a window of a Velmora that did not start.
    ASSERT_NO_FATAL_FAILURE(e2e::startVelmora(velmora, plane));
    ASSERT_NE(velmora.waitMainWindow(), nullptr);
    // Starts at a value that is not 0, so a code that was never filled in cannot pass for success.
    std::uint32_t exitCode = 99;
    ASSERT_TRUE(bench.waitExit(SCENARIO_LIMIT_MS, &exitCode)) << file << " did not end";
    EXPECT_EQ(exitCode, 0u) << file << ": an expectation failed (the bench's output says which)";
    // The bench has ended by now, but Velmora runs on until it is closed here; the file name
    // labels a failure.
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
    // The defaults describe a bench that never started: ended is false and the code is not 0, so a
    // test that checks either one fails instead of passing on an empty result.
    bool ended = false;
    std::uint32_t exitCode = 99;
    std::string output; // standard output and error
};

// The bench started with its standard input from a file and its output to one; finish()
// waits for its end and reads the output.
class BenchProcess {
  public:
    // Call it once per object: a second call would overwrite process_ and lose the first handle.
    // Each failure is reported here, so callers need only stop when it returns false.
    bool start(const std::string& arguments, const std::string& input) {
        if (!folder_.write("input.txt", input)) {
            ADD_FAILURE() << "cannot write the input";
            return false;
        }
        // TRUE makes the handles inheritable. That and the TRUE given to CreateProcessA are both
        // needed, or the bench would get handle values that mean nothing in its process.
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        HANDLE in = CreateFileA(folder_.file("input.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                &inherited, OPEN_EXISTING, 0, nullptr);
        // Emptied or created for this run. Output and error get this one handle and so share a
        // file position: their texts follow each other in the order written and do not overwrite
        // each other.
        HANDLE out = CreateFileA(folder_.file("output.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                 &inherited, CREATE_ALWAYS, 0, nullptr);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = out;
        // Quoted because the path of the program may hold blanks. CreateProcessA takes a non-const
        // command line, hence a std::string and its data() rather than a literal.
        std::string commandLine = "\"";
        commandLine.append(winetest::simExe()).append("\" ").append(arguments);
        PROCESS_INFORMATION info{};
        const bool started = CreateProcessA(winetest::simExe(), commandLine.data(), nullptr,
                                            nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
        // Closed whether or not the start worked. The bench holds its own inherited copies, so the
        // files are let go of when it ends.
        CloseHandle(in);
        CloseHandle(out);
        if (!started) {
            ADD_FAILURE() << "cannot start " << commandLine;
            return false;
        }
        // Only the process handle is needed, for the wait and the exit code; finish() closes that
        // one.
        CloseHandle(info.hThread);
        process_ = info.hProcess;
        return true;
    }

    // Gives the result once: it closes the handle and clears process_, so a later call returns the
    // defaults at once. A bench still running after waitMs is killed, and its output so far is
    // still returned to explain the failure.
    BenchRun finish(std::uint32_t waitMs = WAIT_MS) {
        BenchRun run;
        if (process_ == nullptr) {
            return run;
        }
        run.ended = WaitForSingleObject(process_, waitMs) == WAIT_OBJECT_0;
        if (!run.ended) {
            // TerminateProcess returns before the process is gone. The second wait lets its
            // handles close before the output is read and the folder goes. The code 9 is then
            // reported with ended still false, so it does not look like an end of the bench's own.
            TerminateProcess(process_, 9);
            WaitForSingleObject(process_, WAIT_MS);
        }
        DWORD code = 99;
        GetExitCodeProcess(process_, &code);
        run.exitCode = code;
        CloseHandle(process_);
        process_ = nullptr;
        // Lines end in CR LF in the file: compared without the CR.
        for (const char c : folder_.read("output.txt").value_or("")) {
            if (c != '\r') {
                run.output += c;
            }
        }
        return run;
    }

    // After finish() this does nothing. When an assertion left the test early, the 0 kills a bench
    // that is still running without waiting for it. The body runs before folder_ is destroyed, so
    // the bench no longer holds files in it.
    ~BenchProcess() { finish(0); }
    BenchProcess() = default;
    BenchProcess(const BenchProcess&) = delete;
    BenchProcess& operator=(const BenchProcess&) = delete;

  private:
    winetest::TempFolder folder_;
    HANDLE process_ = nullptr;
};

// For a bench that needs nothing beside it while it runs: the whole input is given at once and the
// end awaited. A failed start gives the default BenchRun, whose ended is false.
BenchRun runBench(const std::string& arguments, const std::string& input) {
    BenchProcess bench;
    if (!bench.start(arguments, input)) {
        return {};
    }
    return bench.finish();
}

// Looks for each part on its own, so neither their order nor what stands between them is checked.
// Every missing part is reported, with the whole output.
void expectOutput(const BenchRun& run, const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
        EXPECT_NE(run.output.find(part), std::string::npos) << "no \"" << part << "\" in:\n"
                                                            << run.output;
    }
}

TEST(BenchConsole, CarriesOutTypedCommandsAndDecodesTheBlock) {
    // No Velmora runs here, so the block holds only what the write line put there. 5 is 00000101,
    // bits 0 and 2, shown as lit; the aircraft calls for 00000001, as only SDK+0x018 was set. The
    // display word stays 0 while the aircraft shows 12345. One line ends in CR LF, the others in
    // LF, and both are taken.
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
    // The unknown command is answered with an error but does not count as a failure, so quit still
    // gives 0.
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

// What the console refuses, each with what it takes; a step that fails counts, and quit says
// so with its exit code.
TEST(BenchConsole, RefusalsSayWhatTheyTakeAndQuitSaysWhyTheExitCodeIsNot0) {
    // Four lines are refused as they are read and do not count: 40000 as a signed word is 40000 -
    // 65536 = -25536, and four bytes from 0x035 would reach from the field at 0x034 into the one
    // at 0x038. The set of 0x9402.0 is well formed but has no aircraft to act on, so it alone is
    // the 1 failure behind exit code 1.
    const BenchRun run = runBench("--console", "cmd 40000\n"
                                               "turn 0x9402 +1\n"
                                               "turn 0x94F5 +300\n"
                                               "set SDK+0x035 1\n"
                                               "set 0x9402.0 1\n"
                                               "cmd 1001\n"
                                               "quit\n");
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    expectOutput(
        run,
        {
            "error: cmd: a command is a whole number from 0 to 32767 (0x9400 is a "
            "signed word: 40000 would read -25536, which is no command)",
            "error: turn: 0x9402 is no input offset (Velmora writes it: lights in "
            "both modes); turn takes the 737's input offsets 0x9428",
            "error: turn: -128 to 127 detents a line, not +300",
            "error: set: SDK+0x035 is not a field's start: as S32 it would change "
            "part of SDK+0x034 (S32) and SDK+0x038 (S32)",
            "hardware writes the command 1001 into 0x9400",
            "quit: exit code 1, because of 1 failure:\n"
            "  set 0x9402.0 1: FAILED: 0x9402.0: no aircraft loaded (aircraft 737 or 747 first)\n",
        });
    // The counterpart: with a plane loaded from the start nothing fails, and quit says that too.
    const BenchRun clean = runBench("--console --plane 747", "show 0x9402\nquit\n");
    EXPECT_EQ(clean.exitCode, 0u) << clean.output;
    expectOutput(clean, {"quit: exit code 0, nothing failed"});
}

// ---- the bench in a console of its own, typed into ----------------------------------------

// A console for this test program, shared with the bench it starts: keys are written into its
// input, and its screen read back. The test program's own output stays where it was (the C
// library keeps the handles it started with).
class SharedConsole {
  public:
    // A process can be attached to only one console, and AllocConsole fails while it has one, so
    // the old one is let go first. If no console comes, both handles stay invalid and made()
    // returns false; check it before any other call.
    SharedConsole() {
        FreeConsole();
        if (!AllocConsole()) {
            return;
        }
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        // CONIN$ and CONOUT$ open the console itself, even where the standard handles lead to
        // files or pipes. Write access to the input is for type(), read access to the output for
        // rows(), and the inheritance for startBench().
        input_ =
            CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &inherited, OPEN_EXISTING, 0, nullptr);
        output_ =
            CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &inherited, OPEN_EXISTING, 0, nullptr);
        // Wide enough for the bench's lines and tall enough for the whole test: nothing wraps
        // or scrolls away.
        SetConsoleScreenBufferSize(output_, COORD{200, 2000});
    }
    // process_ stays set after waitExit(), so this path also closes the handle of a bench that has
    // ended; the kill then fails and the wait returns at once. A bench left by a failed assertion
    // is stopped before the console is given up.
    ~SharedConsole() {
        if (process_ != nullptr) {
            TerminateProcess(process_, 9);
            WaitForSingleObject(process_, WAIT_MS);
            CloseHandle(process_);
        }
        CloseHandle(input_);
        CloseHandle(output_);
        FreeConsole();
    }
    SharedConsole(const SharedConsole&) = delete;
    SharedConsole& operator=(const SharedConsole&) = delete;

    bool made() const { return input_ != INVALID_HANDLE_VALUE && output_ != INVALID_HANDLE_VALUE; }

    // No new console is asked for in the creation flags, so the bench attaches to this one, and
    // the keys and the screen are common to both. Call it once, after made() has returned true.
    bool startBench(const std::string& arguments) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input_;
        startup.hStdOutput = output_;
        startup.hStdError = output_;
        std::string commandLine = "\"";
        commandLine.append(winetest::simExe()).append("\" ").append(arguments);
        PROCESS_INFORMATION info{};
        if (!CreateProcessA(winetest::simExe(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                            nullptr, nullptr, &startup, &info)) {
            return false;
        }
        CloseHandle(info.hThread);
        process_ = info.hProcess;
        return true;
    }
    // Needs a startBench() that returned true. When the time runs out exitCode is left as it was,
    // and the bench runs on until the destructor stops it.
    bool waitExit(std::uint32_t waitMs, DWORD& exitCode) {
        if (WaitForSingleObject(process_, waitMs) != WAIT_OBJECT_0) {
            return false;
        }
        GetExitCodeProcess(process_, &exitCode);
        return true;
    }

    // Each character as a key pressed and let go.
    bool type(const std::string& keys) {
        std::vector<INPUT_RECORD> records;
        for (const char c : keys) {
            INPUT_RECORD record{};
            record.EventType = KEY_EVENT;
            record.Event.KeyEvent.bKeyDown = TRUE;
            record.Event.KeyEvent.wRepeatCount = 1;
            // Enter is a '\r' with its key code; the other characters go by their character alone,
            // with key code 0. A text without '\r' therefore stays on the input line, unfinished.
            record.Event.KeyEvent.wVirtualKeyCode = c == '\r' ? VK_RETURN : 0;
            record.Event.KeyEvent.uChar.AsciiChar = c;
            // push_back copies the record, so the same one can be changed into the release that
            // follows: "18 1\r" is 5 characters and makes 10 records.
            records.push_back(record);
            record.Event.KeyEvent.bKeyDown = FALSE;
            records.push_back(record);
        }
        DWORD written = 0;
        // The call can succeed with fewer records taken than given, so the count is compared as
        // well: a half-typed command would mislead the test.
        return WriteConsoleInputA(input_, records.data(), static_cast<DWORD>(records.size()),
                                  &written) &&
               written == records.size();
    }

    // The screen's rows up to the cursor's, trailing blanks cut; the last is the cursor's.
    std::vector<std::string> rows() const {
        std::vector<std::string> result;
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!GetConsoleScreenBufferInfo(output_, &info)) {
            return result;
        }
        // One buffer, as wide as the screen, serves all rows; only the part reported as read is
        // used from it.
        std::string row(static_cast<std::size_t>(info.dwSize.X), ' ');
        for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
            DWORD read = 0;
            ReadConsoleOutputCharacterA(output_, row.data(), info.dwSize.X, COORD{0, y}, &read);
            std::string text = row.substr(0, read);
            // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
            // text is erased. A prompt followed by a blank comes back as "bench>", without it.
            text.erase(text.find_last_not_of(' ') + 1);
            result.push_back(text);
        }
        return result;
    }
    // The rows joined for the messages of failed checks. It reads the screen anew, so it may show
    // more than the reading that failed.
    std::string screen() const {
        std::string text;
        for (const std::string& row : rows()) {
            text += row + "\n";
        }
        return text;
    }

  private:
    HANDLE input_ = INVALID_HANDLE_VALUE;
    HANDLE output_ = INVALID_HANDLE_VALUE;
    HANDLE process_ = nullptr;
};

// Counts rows, not occurrences: a row that holds the part twice counts once.
std::size_t rowsWith(const std::vector<std::string>& rows, const std::string& part) {
    std::size_t count = 0;
    for (const std::string& row : rows) {
        count += row.find(part) != std::string::npos ? 1 : 0;
    }
    return count;
}

// Change lines printed while a line is typed go above it, and the typed line stays whole.
TEST(BenchConsole, LinesPrintedWhileTypingGoAboveTheTypedLine) {
    SharedConsole console;
    ASSERT_TRUE(console.made());
    ASSERT_TRUE(console.startBench("--console --plane 737"));
    // Typing starts only when the prompt is there, so that the bench is already reading lines.
    ASSERT_TRUE(simctl::waitUntil([&] { return rowsWith(console.rows(), "bench>") > 0; }))
        << console.screen();
    // An encoder turned a detent every 0.1 s: a change line each time, while typing.
    ASSERT_TRUE(console.type("turn 0x94F8 100 every 0.1\r"));
    // No '\r' here: the line is left open while the change lines come in.
    ASSERT_TRUE(console.type("set SDK+0x0"));
    const std::string change = "0x94F8  input   byte";
    // The typed line at the bottom with three change lines more above it than when it was
    // first seen there, in one reading of the screen.
    std::size_t changesWhenTyped = 0;
    // Kept outside the lambda so that the check after the wait judges the very reading that
    // satisfied it.
    std::vector<std::string> rows;
    ASSERT_TRUE(simctl::waitUntil([&] {
        rows = console.rows();
        // The whole last row has to match, so a reading taken in the middle of a redraw, or before
        // all keys have shown, is passed over and tried again.
        if (rows.empty() || rows.back() != "bench> set SDK+0x0") {
            return false;
        }
        // The first count that is not 0 becomes the base, and three more are needed: seen first
        // with 2 change lines, the wait ends at 5. While there are none the base stays 0 and is
        // taken again at the next reading. Lines printed before the typing thus do not count.
        if (changesWhenTyped == 0) {
            changesWhenTyped = rowsWith(rows, change);
        }
        return rowsWith(rows, change) >= changesWhenTyped + 3;
    })) << console.screen();
    // A redraw that left a copy of the typed line behind, further up, would make this 2.
    EXPECT_EQ(rowsWith(rows, "set SDK+0x0"), 1u) << "the typed line once, at the bottom:\n"
                                                 << console.screen();
    // Completes the open line to "set SDK+0x018 1". The bench's answer shows that it read the line
    // whole, in spite of the lines printed meanwhile.
    ASSERT_TRUE(console.type("18 1\r"));
    // The answer has "(S32) =" in it, which the typed row lacks, so the echo of the keys is not
    // counted.
    EXPECT_TRUE(simctl::waitUntil([&] {
        return rowsWith(console.rows(), "set SDK+0x018 (S32) = 1") == 1;
    })) << console.screen();
    ASSERT_TRUE(console.type("quit\r"));
    DWORD exitCode = 99;
    ASSERT_TRUE(console.waitExit(WAIT_MS, exitCode)) << console.screen();
    EXPECT_EQ(exitCode, 0u) << console.screen();
}

// There is no quit line: the end of the input file alone has to end the bench, with 0, after both
// commands were carried out.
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
    // The result of the registration is not looked at; made() tells whether a window came of it.
    // Without WS_VISIBLE the window is never shown, but it can still be found by its class.
    explicit ForeignWindow(const char* className) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = className;
        RegisterClassA(&windowClass);
        window_ = CreateWindowExA(0, className, "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    // A window can be destroyed only by the thread that created it, so the object has to live and
    // die on one thread.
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
        // Lives for one round of the loop, so each case meets only its own window and the message
        // can be tied to that class.
        ForeignWindow window(c.className);
        ASSERT_TRUE(window.made());
        const BenchRun run = runBench("--console --plane 737", "");
        ASSERT_TRUE(run.ended) << run.output;
        // 3 sets this refusal apart from 2, for bad arguments or scenarios, and 1, for failed
        // steps.
        EXPECT_EQ(run.exitCode, 3u) << run.output;
        expectOutput(run, {c.says, "close the simulator"});
    }
}

TEST(BenchStartUp, AScenarioThatDoesNotParseNamesItsLines) {
    winetest::TempFolder folder;
    ASSERT_TRUE(folder.write("bad.txt", "aircraft 737\nset nowhere 1\nexpect 0x9402 byte\n"
                                        "turn 0x94F5 +300\nset SDK+0x035 1\n"));
    const BenchRun run = runBench("--scenario \"" + folder.file("bad.txt") + "\"", "");
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.exitCode, 2u) << run.output;
    expectOutput(run, {"bad.txt: line 2: not a field: \"nowhere\"",
                       "bad.txt: line 3: ", "bad.txt: line 4: turn: -128 to 127 detents a line",
                       "bad.txt: line 5: set: SDK+0x035 is not a field's start"});
    // A scenario file that is not there ends with the same code as one that does not parse; the
    // message tells them apart.
    const BenchRun missing = runBench("--scenario \"" + folder.file("none.txt") + "\"", "");
    EXPECT_EQ(missing.exitCode, 2u) << missing.output;
    expectOutput(missing, {"cannot read the scenario"});
}

TEST(BenchStartUp, EachBadArgumentSaysWhatIsWrong) {
    struct Case {
        const char* arguments;
        const char* says;
    };
    // The cases cover unknown planes with each option, options that need or exclude another,
    // missing or malformed values, a number out of range and an unknown option. FADE is refused as
    // a 32-bit word where 0x19980005 is not complained of.
    const Case cases[] = {
        {"--plane 727", "VelmoraBench: --plane 727: no such plane; the bench plays 737 (the iFly "
                        "737NG) or 747 (the iFly 747-400)"},
        {"--console --plane 727", "--plane 727: no such plane"},
        {"--play 727", "--play 727: no such plane"},
        {"--plane 737", "--plane goes with --console"},
        {"--play 747 --console", "--play and --console: one at a time"},
        {"--handshake 0x19980005", "--handshake needs A B"},
        {"--handshake 0x19980005 FADE", "--handshake 0x19980005 FADE: two 32-bit words"},
        {"--seconds -5", "--seconds -5: a whole number of seconds from 1 to 86400"},
        {"--bogus", "unknown option \"--bogus\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const BenchRun run = runBench(c.arguments, "");
        ASSERT_TRUE(run.ended) << run.output;
        EXPECT_EQ(run.exitCode, 2u) << run.output;
        // Besides its own message, every case has to end in the pointer to --help.
        expectOutput(run, {c.says, "VelmoraBench.exe --help lists the options"});
    }
}

// The summary at the end of a scenario names each failure again, with its line.
TEST(BenchScenario, TheSummaryRepeatsEachFailure) {
    winetest::TempFolder folder;
    ASSERT_TRUE(folder.write("fails.txt", "aircraft 737\n"
                                          "expect 0x9402.0 1 within 0.5\n"
                                          "turn 0x94F0 1\n"
                                          "expect client within 0.5\n"));
    const BenchRun run = runBench("--scenario \"" + folder.file("fails.txt") + "\"", "");
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    // Given as one string, so the summary's lines must follow each other directly and in the
    // scenario's order.
    expectOutput(run, {"scenario: FAILED, 2 failures (2 expectations), exit code 1:\n"
                       "  line 2: expect 0x9402.0 1 within 0.5: FAILED after 0.5 s: saw the "
                       "byte 0x00\n"
                       "  line 4: expect client within 0.5: FAILED after 0.5 s: no exchange\n"});
}

// A quit line ends a scenario there, as its last line would.
TEST(BenchScenario, AQuitLineEndsItThere) {
    winetest::TempFolder folder;
    // The set line would be echoed in the output if it ran, which the last check relies on. No
    // expectation was made, and that counts as passed.
    ASSERT_TRUE(folder.write("quits.txt", "aircraft 737\nquit\nset SDK+0x018 1\n"));
    const BenchRun run = runBench("--scenario \"" + folder.file("quits.txt") + "\"", "");
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    expectOutput(run, {"scenario: passed, 0 expectations held"});
    EXPECT_EQ(run.output.find("SDK+0x018"), std::string::npos) << "a line after quit ran";
}

// Velmora in 747 mode against the 737: it makes its handshake every five seconds and never
// reads the block, and the bench says so, once.
TEST(BenchScenario, NamesVelmoraInTheOtherMode) {
    winetest::TempFolder folder;
    // The client has up to 60 s to appear. The 16 s after that outlast the 10 s the notice takes
    // by some 6 s, which leaves room for a wrongful second one to show.
    ASSERT_TRUE(folder.write("other.txt", "aircraft 737\n"
                                          "expect client within 60\n"
                                          "wait 16\n"));
    // runBench() would wait for the end, but here Velmora has to be started while the scenario
    // runs, so start() and finish() are called apart.
    BenchProcess bench;
    ASSERT_TRUE(bench.start("--scenario \"" + folder.file("other.txt") + "\"", ""));
    // The bench's FSUIPC window has to be up before Velmora is started against it.
    ASSERT_NE(winetest::findWindow("UIPCMAIN"), nullptr);
    e2e::VelmoraRun velmora;
    ASSERT_NO_FATAL_FAILURE(e2e::startVelmora(
        velmora, {"747", e2e::SETTINGS_747,
                  "iFly 747 mode of Velmora is ALPHA STAGE! NO SUPPORT GIVEN!", nullptr}));
    ASSERT_NE(velmora.waitMainWindow(), nullptr);
    // Waits for the scenario's own end with Velmora still running; were Velmora closed earlier,
    // its exchanges would stop before the notice is due.
    const BenchRun run = bench.finish(SCENARIO_LIMIT_MS);
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    const std::string notice = "a client exchanges with FSUIPC but has read nothing of the block "
                               "for 10 s, though the 737 is loaded and ready: is it Velmora in "
                               "747 mode? (Velmora.ini: Plane = 737 for the 737)";
    // If the notice is missing, first is npos and first + 1 wraps to 0; the second search then
    // finds nothing either, and only the check that misses it fails.
    const std::size_t first = run.output.find(notice);
    EXPECT_NE(first, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(notice, first + 1), std::string::npos) << "said more than once";
    e2e::closeAndExpectCleanExit(velmora, "747 mode beside the 737");
}

} // namespace
