// One Velmora at a time, under Wine: a second start hands over to the running one and ends,
// touching nothing of it; a start while the first only shows its settings error runs.
// (With the stand-in and commands: tests/windows/connectors/one_instance_e2e_test.cpp.)
#include "app/log_file.h"
#include "app/single_instance.h"
#include "app_run.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

using namespace apptest;

TEST(OneVelmora, ASecondStartBringsTheFirstToTheFrontAndEnds) {
    Velmora first(SETTINGS_737);
    HWND window = first.waitForMainWindow();
    ASSERT_NE(window, nullptr);
    PostMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(waitFor([&] { return IsIconic(window) != 0; }));
    const std::string firstLog = first.log();

    // In another folder, with settings that would show the 747 notice were it to run.
    Velmora second("[General]\nPlane=747\n");
    ASSERT_TRUE(second.isStarted());
    const std::optional<std::uint32_t> code = second.waitForExit();
    ASSERT_TRUE(code.has_value()) << "the second start keeps running";
    EXPECT_EQ(*code, 0u);

    EXPECT_EQ(winetest::windowsOfClass(winetest::MAIN_WINDOW_CLASS), std::vector<HWND>{window})
        << "one window, the first one's";
    EXPECT_TRUE(waitFor([&] { return IsIconic(window) == 0; })) << "the first is restored";
    EXPECT_TRUE(waitFor([&] { return GetForegroundWindow() == window; })) << "and in front";
    // Nothing of the first changed: its log goes on as it was, with a connector's lines
    // at most.
    const std::vector<std::string> before = winetest::splitLines(firstLog);
    const std::vector<std::string> after = winetest::splitLines(first.log());
    ASSERT_GE(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i < before.size()) {
            EXPECT_EQ(after[i], before[i]);
        } else {
            EXPECT_TRUE(isConnectorLine(after[i])) << after[i];
        }
    }
    EXPECT_TRUE(first.isRunning());

    // The second start's log says what it did, in its own folder.
    const std::string log = second.folder().read(LOG_FILE_NAME).value_or("");
    EXPECT_NE(log.find("  another Velmora is running: its window is brought to the front, this "
                       "one ends\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Velmora.ini"), std::string::npos) << "it never read its settings";

    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.waitForExit().value_or(99), 0u);
}

// Every thread of a process stopped, as a hung program's are, until it is destroyed.
class Suspended {
  public:
    explicit Suspended(std::uint32_t processId) : processId_(processId) {
        winetest::forEachThread(processId, THREAD_SUSPEND_RESUME, [&](HANDLE thread) {
            if (SuspendThread(thread) != static_cast<DWORD>(-1)) ++suspended_;
        });
    }
    ~Suspended() { resume(); }
    Suspended(const Suspended&) = delete;
    Suspended& operator=(const Suspended&) = delete;

    bool any() const { return suspended_ != 0; }
    // No thread starts while all are stopped, so the same walk finds the ones it stopped.
    void resume() {
        if (suspended_ == 0) return;
        winetest::forEachThread(processId_, THREAD_SUSPEND_RESUME,
                                [](HANDLE thread) { ResumeThread(thread); });
        suspended_ = 0;
    }

  private:
    std::uint32_t processId_;
    int suspended_ = 0;
};

TEST(OneVelmora, ASecondStartWhileTheFirstHangsSaysSoAndEndsWithOne) {
    Velmora first(SETTINGS_737);
    HWND window = first.waitForMainWindow();
    ASSERT_NE(window, nullptr);
    const std::string firstLog = first.log();
    Suspended hung(first.processId());
    ASSERT_TRUE(hung.any());

    Velmora second(SETTINGS_737);
    HWND box = second.waitForTopLevel("#32770", "Error!");
    ASSERT_NE(box, nullptr) << "no box from the second start";
    EXPECT_EQ(winetest::messageBoxText(box),
              "Velmora is already running but not answering. End "
              "Velmora.exe in the Task Manager, then start Velmora again.");
    EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
    EXPECT_EQ(second.findTopLevel(winetest::MAIN_WINDOW_CLASS), nullptr);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(second.waitForExit().value_or(99), 1u);

    const std::string log = second.folder().read(LOG_FILE_NAME).value_or("");
    const std::string end = "  " + endLine(second.processId(), 1) + "\r\n";
    for (const std::string& line :
         {std::string(
              "  another Velmora is running but its window does not answer: this one ends\r\n"),
          std::string("  box \"Error!\": Velmora is already running but not answering."), end}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }

    // Woken again, the first goes on as it was: only connector lines came meanwhile.
    hung.resume();
    ASSERT_TRUE(waitFor([&] { return first.log().size() >= firstLog.size(); }));
    EXPECT_EQ(first.log().substr(0, firstLog.size()), firstLog);
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.waitForExit().value_or(99), 0u);
}

TEST(OneVelmora, AStartWhileTheNameIsHeldWithoutAWindowSaysSoAndEndsWithOne) {
    // What a Velmora stuck before its window would leave: the name taken, no window.
    HANDLE name = CreateMutexA(nullptr, TRUE, INSTANCE_MUTEX_NAME);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    Velmora velmora(SETTINGS_737);
    HWND box = velmora.waitForTopLevel("#32770", "Error!");
    ReleaseMutex(name);
    CloseHandle(name);
    ASSERT_NE(box, nullptr) << "no box";
    EXPECT_EQ(winetest::messageBoxText(box), "Velmora is already running but not answering. End "
                                             "Velmora.exe in the Task Manager, then start Velmora "
                                             "again.");
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(velmora.waitForExit().value_or(99), 1u);
    const std::string log = velmora.folder().read(LOG_FILE_NAME).value_or("");
    EXPECT_NE(log.find("  another Velmora is running but shows no window: this one ends\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Velmora.ini"), std::string::npos) << "it never read its settings";
}

TEST(OneVelmora, AStartWhileTheFirstShowsItsSettingsErrorRuns) {
    // The first found no settings: it shows its box and ends when it is closed.
    Velmora first(std::nullopt);
    HWND box = first.waitForTopLevel("#32770", "Error!");
    ASSERT_NE(box, nullptr);

    Velmora second(SETTINGS_737);
    EXPECT_NE(second.waitForMainWindow(), nullptr) << "the second start should run";
    EXPECT_TRUE(IsWindow(box));

    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(first.waitForExit().value_or(99), 1u);
    PostMessageA(second.mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(second.waitForExit().value_or(99), 0u);
}

TEST(OneVelmora, AStartRightAfterTheFirstEndedRuns) {
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        Velmora velmora(SETTINGS_737);
        HWND window = velmora.waitForMainWindow();
        ASSERT_NE(window, nullptr);
        // Closed, and the next one started as soon as the window is gone, while the process
        // may still be ending.
        PostMessageA(window, WM_CLOSE, 0, 0);
        ASSERT_TRUE(waitFor([&] { return IsWindow(window) == 0; }));
        Velmora next(SETTINGS_737);
        EXPECT_NE(next.waitForMainWindow(), nullptr) << "the next start should run";
        EXPECT_EQ(velmora.waitForExit().value_or(99), 0u);
        PostMessageA(next.mainWindow, WM_CLOSE, 0, 0);
        EXPECT_EQ(next.waitForExit().value_or(99), 0u);
    }
}

} // namespace
