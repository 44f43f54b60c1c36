// Velmora.log under Wine: what a run writes, in which order and with which times, across
// runs and over the roll-over to Velmora.log.1, and that a log that cannot be written
// changes nothing a user sees.
#include "app/log_file.h"
#include "app_run.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace apptest;

struct LogLine {
    std::string stamp; // "2026-03-14 09:26:53.123"
    std::string text;
};

constexpr std::size_t STAMP_LENGTH = 23;

bool isStamp(const std::string& stamp) {
    const char* pattern = "dddd-dd-dd dd:dd:dd.ddd";
    if (stamp.size() != STAMP_LENGTH) return false;
    for (std::size_t i = 0; i < STAMP_LENGTH; ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(stamp[i])) != 0;
        if (pattern[i] == 'd' ? !digit : stamp[i] != pattern[i]) return false;
    }
    return true;
}

// The test's own local time, in the log's form: the program's stamps lie between two such.
std::string stampNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    return text;
}

// The lines of a log file, each expected as "<stamp>  <text>" ended by CR LF.
std::vector<LogLine> logLines(const std::string& content) {
    std::vector<LogLine> lines;
    for (const std::string& line : winetest::splitLines(content)) {
        const bool wellFormed = line.size() >= STAMP_LENGTH + 2 &&
                                isStamp(line.substr(0, STAMP_LENGTH)) &&
                                line.compare(STAMP_LENGTH, 2, "  ") == 0;
        EXPECT_TRUE(wellFormed) << "[" << line << "]";
        if (wellFormed)
            lines.push_back({line.substr(0, STAMP_LENGTH), line.substr(STAMP_LENGTH + 2)});
    }
    return lines;
}

std::vector<std::string> textsOf(const std::vector<LogLine>& lines) {
    std::vector<std::string> texts;
    for (const LogLine& line : lines)
        texts.push_back(line.text);
    return texts;
}

std::string describe(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts)
        all += "  " + text + "\n";
    return all;
}

// Starts Velmora (made ready by `velmora`'s constructor), waits for its window, closes it as
// the close box does and waits for exit code 0. The window's log just before closing.
std::vector<std::string> runAndClose(Velmora& velmora) {
    EXPECT_TRUE(velmora.isStarted());
    HWND window = velmora.waitForMainWindow();
    EXPECT_NE(window, nullptr) << "no main window";
    if (window == nullptr) return {};
    const std::vector<std::string> shown = winetest::splitLines(velmora.log());
    PostMessageA(window, WM_CLOSE, 0, 0);
    const std::optional<std::uint32_t> code = velmora.waitForExit();
    EXPECT_TRUE(code.has_value()) << "still running";
    EXPECT_EQ(code.value_or(99), 0u);
    return shown;
}

// Lines 0..: the start line, then what the settings gave; `from` on: the window's lines in
// order, then lines a connector sent after them; last the end line.
void expectRun(const std::vector<std::string>& texts, const std::vector<std::string>& header,
               const std::vector<std::string>& shown, std::uint32_t processId) {
    ASSERT_GE(texts.size(), header.size() + shown.size() + 1) << describe(texts);
    for (std::size_t i = 0; i < header.size(); ++i) {
        EXPECT_EQ(texts[i], header[i]);
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(texts[header.size() + i], shown[i]) << "the window's line " << i;
    }
    for (std::size_t i = header.size() + shown.size(); i + 1 < texts.size(); ++i) {
        EXPECT_TRUE(isConnectorLine(texts[i])) << texts[i];
    }
    EXPECT_EQ(texts.back(), endLine(processId));
}

TEST(LogFile, ARunLogsItsStartItsSettingsEveryWindowLineAndItsEnd) {
    const std::string before = stampNow();
    // A typo: "Plane 747" is no key, so the 737 mode follows, and the log says why.
    Velmora velmora(std::string("[General]\nPlane 747\n[Screen]\nMinimize=0\n"));
    ASSERT_NE(velmora.waitForMainWindow(), nullptr);
    ASSERT_EQ(velmora.send(WM_INTERFACE_NOT_OK, 0x8021), 0);
    ASSERT_EQ(velmora.send(WM_INTERFACE_OK, WM_INTERFACE_OK), 0);
    const std::vector<std::string> shown = runAndClose(velmora);
    const std::string after = stampNow();

    const std::optional<std::string> content = velmora.folder().read(LOG_FILE_NAME);
    ASSERT_TRUE(content.has_value()) << "no Velmora.log";
    const std::vector<LogLine> lines = logLines(*content);
    const std::vector<std::string> texts = textsOf(lines);
    ASSERT_NO_FATAL_FAILURE(
        expectRun(texts,
                  {startLine(velmora.folder(), velmora.processId()),
                   "Velmora.ini: read, except line 2 and any other line not understood",
                   "[General] Plane: no number in Velmora.ini, 737 by default: iFly 737NG mode",
                   "[Screen] Minimize = 0: window shown normally",
                   "[Connector] PassesPerSecond: no number in Velmora.ini, 0 by default: passes "
                   "back to back"},
                  shown, velmora.processId()));
    // The window's lines as ever: the two of start-up first, then ours among the connector's.
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown[0], "Status : INIT...");
    EXPECT_EQ(shown[1], "Status : LOADING");

    // Local time, to the millisecond, never going back.
    EXPECT_GE(lines.front().stamp, before);
    EXPECT_LE(lines.back().stamp, after);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_LE(lines[i - 1].stamp, lines[i].stamp) << texts[i];
    }
    EXPECT_FALSE(velmora.folder().read(LOG_FILE_OLD_NAME).has_value());
}

TEST(LogFile, AppendsAcrossRunsAndRollsOverToDotOneBeforeAMegabyte) {
    // A log a few bytes short of its bound, and an older Velmora.log.1.
    std::string nearlyFull;
    for (int i = 0; nearlyFull.size() + 60 < LOG_FILE_BOUND; ++i) {
        nearlyFull +=
            "2026-01-01 00:00:00.000  Status : FSUIPC NOT OK " + std::to_string(i) + "\r\n";
    }
    winetest::TempFolder folder;
    ASSERT_TRUE(folder.write("Velmora.ini", SETTINGS_737));
    ASSERT_TRUE(folder.write(LOG_FILE_NAME, nearlyFull));
    ASSERT_TRUE(folder.write(LOG_FILE_OLD_NAME, "2025-12-31 23:59:59.999  older\r\n"));

    std::string firstRun;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the first run" : "the second run");
        Velmora velmora(folder);
        const std::vector<std::string> shown = runAndClose(velmora);

        const std::string log = folder.read(LOG_FILE_NAME).value_or("<none>");
        const std::string dotOne = folder.read(LOG_FILE_OLD_NAME).value_or("<none>");
        EXPECT_LE(log.size(), LOG_FILE_BOUND);
        // The first run's first line did not fit: the whole full file became Velmora.log.1,
        // in place of the older one, and a new file began with the run. The second run
        // comes behind the first.
        EXPECT_TRUE(dotOne == nearlyFull) << "Velmora.log.1 holds " << dotOne.size() << " bytes";
        std::string ownRun = log;
        if (run > 0) {
            ASSERT_EQ(log.substr(0, firstRun.size()), firstRun) << "the first run's lines stay";
            ownRun = log.substr(firstRun.size());
        }
        const std::vector<std::string> header = {startLine(folder, velmora.processId()),
                                                 "Velmora.ini: read",
                                                 "[General] Plane = 737: iFly 737NG mode",
                                                 "[Screen] Minimize = 0: window shown normally",
                                                 "[Connector] PassesPerSecond: no number in "
                                                 "Velmora.ini, 0 by default: passes back to back"};
        ASSERT_NO_FATAL_FAILURE(
            expectRun(textsOf(logLines(ownRun)), header, shown, velmora.processId()));
        firstRun = log;
    }
}

TEST(LogFile, ALogHeldOpenByAViewerKeepsBothHistoriesAndRollsOnceLetGo) {
    std::string nearlyFull;
    for (int i = 0; nearlyFull.size() + 60 < LOG_FILE_BOUND; ++i) {
        nearlyFull += "2026-01-01 00:00:00.000  Status : IFLY NOT OK " + std::to_string(i) + "\r\n";
    }
    const std::string older = "2025-12-31 23:59:59.999  older\r\n";
    winetest::TempFolder folder;
    ASSERT_TRUE(folder.write("Velmora.ini", SETTINGS_737));
    ASSERT_TRUE(folder.write(LOG_FILE_NAME, nearlyFull));
    ASSERT_TRUE(folder.write(LOG_FILE_OLD_NAME, older));
    // A viewer reads the log and lets others write it, but not rename it.
    HANDLE viewer = CreateFileA(folder.file(LOG_FILE_NAME).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
    std::uint32_t heldRun = 0;
    {
        Velmora velmora(folder);
        heldRun = velmora.processId();
        runAndClose(velmora);
    }
    const std::string held = folder.read(LOG_FILE_NAME).value_or("<none>");
    EXPECT_EQ(folder.read(LOG_FILE_OLD_NAME).value_or("<none>"), older);
    ASSERT_EQ(held.substr(0, nearlyFull.size()), nearlyFull) << "the history stays";
    EXPECT_EQ(textsOf(logLines(held.substr(nearlyFull.size()))).back(), endLine(heldRun))
        << "the run's lines came behind it";
    CloseHandle(viewer);

    Velmora velmora(folder);
    runAndClose(velmora);
    EXPECT_TRUE(folder.read(LOG_FILE_OLD_NAME).value_or("<none>") == held)
        << "the whole held log became Velmora.log.1";
    const std::vector<std::string> texts =
        textsOf(logLines(folder.read(LOG_FILE_NAME).value_or("")));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), startLine(folder, velmora.processId()));
    EXPECT_EQ(texts.back(), endLine(velmora.processId()));
}

TEST(LogFile, TwoRunsWritingOneLogAreToldApartByTheirProcessIds) {
    // A second start in the running one's folder hands over to it; both write Velmora.log.
    winetest::TempFolder folder;
    ASSERT_TRUE(folder.write("Velmora.ini", SETTINGS_737));
    Velmora first(folder);
    HWND window = first.waitForMainWindow();
    ASSERT_NE(window, nullptr);
    {
        Velmora second(folder);
        ASSERT_TRUE(second.isStarted());
        ASSERT_TRUE(second.waitForExit().has_value()) << "the second start keeps running";
        const std::vector<std::string> texts =
            textsOf(logLines(folder.read(LOG_FILE_NAME).value_or("")));
        ASSERT_NE(first.processId(), second.processId());
        const auto at = [&](const std::string& text) {
            return std::find(texts.begin(), texts.end(), text) - texts.begin();
        };
        const auto count = static_cast<std::ptrdiff_t>(texts.size());
        EXPECT_EQ(at(startLine(folder, first.processId())), 0) << describe(texts);
        const auto secondStart = at(startLine(folder, second.processId()));
        const auto secondEnd = at(endLine(second.processId()));
        EXPECT_LT(secondStart, count) << describe(texts);
        EXPECT_LT(secondStart, secondEnd) << describe(texts);
        EXPECT_LT(secondEnd, count) << describe(texts);
    }
    PostMessageA(window, WM_CLOSE, 0, 0);
    ASSERT_EQ(first.waitForExit().value_or(99), 0u);
    const std::vector<std::string> texts =
        textsOf(logLines(folder.read(LOG_FILE_NAME).value_or("")));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), endLine(first.processId())) << describe(texts);
}

TEST(LogFile, ALogThatCannotBeWrittenChangesNothingTheUserSees) {
    // A folder named Velmora.log: every line fails to go there.
    winetest::TempFolder folder;
    ASSERT_TRUE(folder.write("Velmora.ini", SETTINGS_737));
    ASSERT_TRUE(CreateDirectoryA(folder.file(LOG_FILE_NAME).c_str(), nullptr));
    Velmora velmora(folder);
    ASSERT_NE(velmora.waitForMainWindow(), nullptr) << "the start-up lines show all the same";
    ASSERT_EQ(velmora.send(WM_INTERFACE_NOT_OK, 0x801F), 0);
    std::string log, bar;
    velmora.readBoth(log, bar);
    EXPECT_NE(log.find("Status : IFLY SDK NOT OK\r\n"), std::string::npos);
    EXPECT_EQ(bar, winetest::splitLines(log).back());
    runAndClose(velmora);
    EXPECT_FALSE(folder.read(LOG_FILE_OLD_NAME).has_value());
}

TEST(LogFile, AStartWithoutSettingsLogsWhyItEnded) {
    Velmora velmora(std::nullopt);
    ASSERT_TRUE(velmora.isStarted());
    HWND box = velmora.waitForTopLevel("#32770", "Error!");
    ASSERT_NE(box, nullptr) << "no error box";
    // Written before the box shows: a user who leaves the box open finds the reason already.
    const std::vector<std::string> expected = {
        startLine(velmora.folder(), velmora.processId()),
        "Velmora.ini: missing or unreadable",
        "box \"Error!\": loading Velmora.ini failed!",
    };
    EXPECT_EQ(textsOf(logLines(velmora.folder().read(LOG_FILE_NAME).value_or(""))), expected);

    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_EQ(velmora.waitForExit().value_or(99), 1u);
    std::vector<std::string> all = expected;
    all.push_back(endLine(velmora.processId(), 1));
    EXPECT_EQ(textsOf(logLines(velmora.folder().read(LOG_FILE_NAME).value_or(""))), all);
}

} // namespace
