// The log file: its lines, the roll-over to Velmora.log.1, what start-up writes about the
// settings, and that a log that cannot be written changes nothing. The files are real, in a
// fresh temporary folder; the time is the fake OS's virtual clock.
#include "app/log_file.h"
#include "app/settings.h"
#include "tests/fake_os/fake_os.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The returned length alone decides where the line ends, so nothing behind it in the buffer can
// slip into a comparison.
std::string lineFor(const os::LocalTime& time, std::string_view text) {
    char out[LOG_FILE_LINE_MAX];
    const std::size_t length = formatLogFileLine(time, text, out);
    return std::string(out, length);
}

// A file that cannot be opened reads as an empty string. The roll-over test needs that for its
// first line, when no log exists yet.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Opening for output empties an existing file first, so the file holds exactly `text` afterwards,
// zero bytes included.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A missing file counts as 0 bytes instead of throwing, so a check against the bound holds for it
// too.
std::uint64_t sizeOf(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? 0 : size;
}

// A fresh folder that the log is pointed at, a reset fake OS, and the log's state put back
// afterwards.
class LogFile : public ::testing::Test {
  protected:
    // The process id keeps test programs that run side by side apart, and the counter keeps the
    // tests of one process apart. Only the two paths are set here: the bound stays at its default
    // unless a test lowers it.
    void SetUp() override {
        fakeos::reset();
        static int counter = 0;
        folder = fs::temp_directory_path() /
                 ("velmora-log-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        fs::create_directories(folder);
        logFileState.path = (folder / LOG_FILE_NAME).string();
        logFileState.oldPath = (folder / LOG_FILE_OLD_NAME).string();
    }
    void TearDown() override {
        // The whole state goes back, not just the paths, because some tests lower the bound and
        // the next test must not inherit it. The folder is removed with an error code, so a failed
        // clean-up does not throw out of the tear-down.
        logFileState = LogFileState{};
        std::error_code error;
        fs::remove_all(folder, error);
    }

    fs::path log() const { return folder / LOG_FILE_NAME; }
    fs::path oldLog() const { return folder / LOG_FILE_OLD_NAME; }

    // What logToFile writes for `text` now.
    static std::string expectedLine(std::string_view text) {
        // The stamp is the virtual time of this call, so a test has to ask for the line before it
        // advances the clock, at the same time as its logToFile call.
        return lineFor(os::localTime(), text);
    }

    fs::path folder;
};

// ---- one line -------------------------------------------------------------------------------

TEST(LogFileLine, LocalTimeToTheMillisecondThenTheTextThenCrLf) {
    // Each control character becomes one blank, so "\r\n" leaves two and the tab one. Fields are
    // limited by their digits and not by the calendar: month 100 shows as 99 and year 12345 as
    // 9999, but 24:60:61 fits its digits and stays as it is.
    struct Case {
        const char* name;
        os::LocalTime time;
        std::string text;
        std::string line;
    };
    // clang-format off
    const Case cases[] = {
        {"a status line",         {2026, 3, 14, 9, 26, 53, 123},  "Status : INTERFACE OK", "2026-03-14 09:26:53.123  Status : INTERFACE OK\r\n"},
        {"every field padded",    {2027, 1, 2, 3, 4, 5, 6},       "x",                     "2027-01-02 03:04:05.006  x\r\n"},
        {"the last millisecond",  {2026, 12, 31, 23, 59, 59, 999}, "x",                    "2026-12-31 23:59:59.999  x\r\n"},
        {"an empty text",         {2026, 3, 14, 9, 26, 53, 123},  "",                      "2026-03-14 09:26:53.123  \r\n"},
        {"line breaks and a tab become blanks", {2026, 3, 14, 9, 26, 53, 123}, "a\r\nb\tc", "2026-03-14 09:26:53.123  a  b c\r\n"},
        {"fields past their digits show their largest value", {12345, 100, 7, 24, 60, 61, 1000}, "x", "9999-99-07 24:60:61.999  x\r\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lineFor(c.time, c.text), c.line);
    }
}

TEST(LogFileLine, ALongTextIsCutAndTheLineStillEnds) {
    // Fifty characters more than fit: exactly those are dropped, and the line end still has its
    // place.
    const std::string text(LOG_TEXT_MAX + 50, 'x');
    const std::string line = lineFor({2026, 3, 14, 9, 26, 53, 123}, text);
    EXPECT_EQ(line.size(), LOG_FILE_LINE_MAX);
    // What follows the stamp begins with the text itself, so LOG_STAMP_LENGTH has to count the two
    // blanks. Together with the size above, this fixes the longest line as stamp, LOG_TEXT_MAX
    // characters and the two bytes of the line end.
    EXPECT_EQ(line.substr(LOG_STAMP_LENGTH), std::string(LOG_TEXT_MAX, 'x') + "\r\n");
}

TEST(LogFileLine, TheTimeComesFromTheOsLayerAcrossMidnightAndMonthEnds) {
    struct Case {
        os::LocalTime atZero;
        std::uint64_t later;
        const char* stamp;
    };
    // 2026 has no 29 February and 2028 has one, so the same millisecond leads to different days.
    // In the last row 3600 * 1000 + 61001 ms is 1 h 1 min 1.001 s, which takes 23:00 past midnight
    // to 00:01:01.001 in the new year.
    const Case cases[] = {
        {{2026, 2, 28, 23, 59, 59, 999}, 1, "2026-03-01 00:00:00.000"},
        {{2028, 2, 28, 23, 59, 59, 999}, 1, "2028-02-29 00:00:00.000"},
        {{2026, 12, 31, 23, 0, 0, 0}, 3600 * 1000 + 61001, "2027-01-01 00:01:01.001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        // Each row starts again from virtual time zero; otherwise the advances of the earlier rows
        // would add to this one.
        fakeos::reset();
        fakeos::setLocalTimeAtZero(c.atZero);
        fakeos::advance(c.later);
        EXPECT_EQ(lineFor(os::localTime(), "x"), std::string(c.stamp) + "  x\r\n");
    }
    // This test has no fixture to reset the fake OS, so it puts the clock back itself for the
    // tests that follow.
    fakeos::reset();
}

// ---- when it rolls over -----------------------------------------------------------------------

TEST(LogFileRoll, RollsOnlyWhenTheLineWouldPassTheBound) {
    struct Case {
        const char* name;
        std::uint64_t size;
        std::uint64_t appended;
        std::uint64_t bound;
        bool rolls;
    };
    // A roll is due when the file has something in it and the line would take it past the bound;
    // reaching the bound exactly is allowed. Rolling an empty file would gain no room, so it takes
    // a line of any length. In the wrapping rows UINT64_MAX + 1 would come to 0 and seem to fit,
    // so the function cannot simply compare the sum.
    const Case cases[] = {
        {"room to spare", 50, 10, 100, false},
        {"fills it exactly", 90, 10, 100, false},
        {"one byte over", 91, 10, 100, true},
        {"already full, nothing added", 100, 0, 100, false},
        {"already past the bound", 150, 1, 100, true},
        {"an empty file takes any line", 0, 5000, 100, false},
        {"sizes that would wrap a sum", UINT64_MAX, 1, 100, true},
        {"a line that would wrap a sum", 1, UINT64_MAX, 100, true},
        {"the real bound, one byte over", LOG_FILE_BOUND - 40, 41, LOG_FILE_BOUND, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(logFileMustRoll(c.size, c.appended, c.bound), c.rolls);
    }
}

// ---- the file ---------------------------------------------------------------------------------

TEST_F(LogFile, AppendsEachLineBehindWhatEarlierRunsLeft) {
    const std::string earlier = "2026-01-01 00:00:00.000  from an earlier run\r\n";
    writeFile(log(), earlier);

    std::string expected = earlier;
    // Each expected line is built before its call, and the clock moves 5017 ms after it, so the
    // three stamps differ and a stamp kept from an earlier call would show.
    for (const char* text : {"Status : INIT...", "Status : LOADING", "Status : FSUIPC NOT OK"}) {
        expected += expectedLine(text);
        ASSERT_TRUE(logToFile(text));
        fakeos::advance(5017);
    }
    EXPECT_EQ(readFile(log()), expected);
    EXPECT_FALSE(fs::exists(oldLog()));
}

TEST_F(LogFile, RollsOverToDotOneSoThatNeitherFilePassesTheBound) {
    // A line here has 42 to 65 bytes: 25 of stamp, 15 to 38 of text and 2 of line end. So 300
    // bytes hold at least four lines, and no single line can pass the bound by itself.
    logFileState.bound = 300;
    // An older Velmora.log.1 is replaced at the first roll.
    writeFile(oldLog(), "older\r\n");

    std::vector<std::string> written;
    int rolls = 0;
    for (int i = 0; i < 60; ++i) {
        // The changing number of dots varies the line length, so that the rolls come at different
        // fill levels.
        const std::string text = "Status : line " + std::to_string(i) + std::string(i % 23, '.');
        const std::string line = expectedLine(text);
        // Read before the call, since a roll moves this content away. It serves both to predict
        // the roll and to check where the bytes went.
        const std::string before = readFile(log());
        const bool mustRoll = before.size() + line.size() > logFileState.bound;

        ASSERT_TRUE(logToFile(text));
        written.push_back(line);
        fakeos::advance(1);

        SCOPED_TRACE(i);
        ASSERT_LE(sizeOf(log()), logFileState.bound);
        ASSERT_LE(sizeOf(oldLog()), logFileState.bound);
        if (mustRoll) {
            ++rolls;
            // The whole old file moved, and the new one begins with the line.
            ASSERT_EQ(readFile(oldLog()), before);
            ASSERT_EQ(readFile(log()), line);
        } else {
            ASSERT_EQ(readFile(log()), before + line);
        }
        // The two files hold the newest lines, in order, with nothing lost between them.
        const std::string both = readFile(oldLog()) + readFile(log());
        // Collects written lines from the newest backwards until they are as long as both files
        // together. Equality then shows that no line is missing, doubled or out of order where the
        // two files meet.
        std::string newest;
        for (std::size_t k = written.size(); k-- > 0 && newest.size() < both.size();)
            newest = written[k] + newest;
        // Until the first roll, Velmora.log.1 still holds "older", which is not among the written
        // lines, so the comparison would fail.
        if (rolls > 0) {
            ASSERT_EQ(both, newest);
        }
    }
    // Guards against a loop that hardly ever rolls. The 60 lines come to 3167 bytes, more than ten
    // files of 300 bytes can hold, so five rolls are well within reach.
    EXPECT_GE(rolls, 5);
}

TEST_F(LogFile, ARollThatCannotBeMadeKeepsBothHistoriesAndTriesAgainWithTheNextLine) {
    logFileState.bound = 200;
    // Velmora.log.1 cannot be replaced: a folder with something in it.
    fs::create_directories(oldLog());
    // The file inside matters: an empty folder might be removed to make way for the log, one with
    // content is not.
    writeFile(oldLog() / "keep", "x");
    // With 190 bytes in place, the first line of 48 makes 238, past the bound of 200, so a roll is
    // due at once.
    const std::string full(190, 'o');
    writeFile(log(), full);

    // Nothing is lost: the line goes behind the old ones, past the bound.
    const std::string first = expectedLine("Status : INTERFACE OK");
    // True means that the line was written, even though the roll before it failed.
    ASSERT_TRUE(logToFile("Status : INTERFACE OK"));
    EXPECT_EQ(readFile(log()), full + first);
    EXPECT_EQ(readFile(oldLog() / "keep"), "x");
    fakeos::advance(1);
    const std::string second = expectedLine("Status : FSUIPC NOT OK");
    // The file now has 238 bytes, so the roll is due and fails again; this line too goes behind
    // the others, for 287 bytes.
    ASSERT_TRUE(logToFile("Status : FSUIPC NOT OK"));
    EXPECT_EQ(readFile(log()), full + first + second);

    // Once the obstacle is gone the next line rolls: the whole history moves in one piece.
    fs::remove_all(oldLog());
    // The third line has the same text as the first; the later stamp tells them apart.
    fakeos::advance(1);
    const std::string third = expectedLine("Status : INTERFACE OK");
    ASSERT_TRUE(logToFile("Status : INTERFACE OK"));
    // The moved file has 287 bytes, more than the bound: after failed rolls the history is neither
    // cut nor split to fit.
    EXPECT_EQ(readFile(oldLog()), full + first + second);
    EXPECT_EQ(readFile(log()), third);
}

TEST_F(LogFile, ALogThatCannotBeWrittenIsSkipped) {
    // A folder named Velmora.log: nothing can be opened there, again and again.
    fs::create_directories(log());
    // Repeated so that a failure is seen to leave nothing behind that changes the next attempt.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(logToFile("Status : LOADING"));
    }
    EXPECT_TRUE(fs::is_directory(log()));
    // A log that cannot be opened must not be mistaken for a full one: the folder stays where it
    // is and is not moved to Velmora.log.1.
    EXPECT_FALSE(fs::exists(oldLog()));
    // A folder that is gone altogether.
    logFileState.path = (folder / "gone" / LOG_FILE_NAME).string();
    logFileState.oldPath = (folder / "gone" / LOG_FILE_OLD_NAME).string();
    // The missing folder is not created for the log; the call just reports false.
    EXPECT_FALSE(logToFile("Status : LOADING"));
}

// ---- what start-up writes about the settings -----------------------------------------------

TEST(LogFileSettings, SayWhatTheFileGaveAndWhichModesFollow) {
    // The first number of a row's settings is the result of reading: -1 for no file, 0 for a file
    // read whole, otherwise a line that was not understood. Each value has a flag for whether the
    // file gave it: Plane and Minimize have theirs after both values, PassesPerSecond right after
    // its own. A row without an encoding expects no mention of UTF-16.
    struct Case {
        const char* name;
        Settings settings;
        std::vector<std::string> lines;
    };
    const std::string read = "Velmora.ini: read";
    const std::string plane737 = "[General] Plane = 737: iFly 737NG mode";
    const std::string normal = "[Screen] Minimize = 0: window shown normally";
    // A 0 in the file and no number at all have the same effect but give different lines, so the
    // log shows whether the key was understood.
    const std::string backToBack = "[Connector] PassesPerSecond = 0: passes back to back";
    const std::string noCap =
        "[Connector] PassesPerSecond: no number in Velmora.ini, 0 by default: passes back to back";
    // clang-format off
    const Case cases[] = {
        {"no file",          {-1, 737, 0, false, false, 0, false}, {"Velmora.ini: missing or unreadable"}},
        {"defaults written out", {0, 737, 0, true, true, 0, true}, {read, plane737, normal, backToBack}},
        {"747, minimised, capped", {0, 747, 1, true, true, 50, true},
                                                          {read, "[General] Plane = 747: iFly 747-400 mode (alpha)",
                                                                 "[Screen] Minimize = 1: window minimised",
                                                                 "[Connector] PassesPerSecond = 50: at most 50 passes a second"}},
        {"no key",           {0, 737, 0, false, false, 0, false}, {read, "[General] Plane: no number in Velmora.ini, 737 by default: iFly 737NG mode",
                                                                 "[Screen] Minimize: no number in Velmora.ini, 0 by default: window shown normally",
                                                                 noCap}},
        {"other numbers",    {0, -747, 2, true, true, 1001, true}, {read, "[General] Plane = -747: iFly 737NG mode (only 747 selects the 747)",
                                                                 "[Screen] Minimize = 2: window shown normally (only 1 minimises it)",
                                                                 "[Connector] PassesPerSecond = 1001: passes back to back (only 1 to 1000 caps them)"}},
        {"a negative cap",   {0, 737, 0, true, true, -5, true},   {read, plane737, normal,
                                                                 "[Connector] PassesPerSecond = -5: passes back to back (only 1 to 1000 caps them)"}},
        {"the end points",   {0, 737, 0, true, true, 1000, true}, {read, plane737, normal,
                                                                 "[Connector] PassesPerSecond = 1000: at most 1000 passes a second"}},
        {"a line not understood", {4, 747, 0, true, false, 0, false}, {"Velmora.ini: read, except line 4 and any other line not understood",
                                                                 "[General] Plane = 747: iFly 747-400 mode (alpha)",
                                                                 "[Screen] Minimize: no number in Velmora.ini, 0 by default: window shown normally",
                                                                 noCap}},
        {"UTF-16 LE",        {0, 747, 0, true, true, 0, false, SettingsEncoding::Utf16LittleEndian},
                                                         {"Velmora.ini: read as UTF-16 LE", "[General] Plane = 747: iFly 747-400 mode (alpha)", normal, noCap}},
        {"UTF-16 BE, a line not understood", {2, 737, 0, true, true, 0, false, SettingsEncoding::Utf16BigEndian},
                                                         {"Velmora.ini: read as UTF-16 BE, except line 2 and any other line not understood", plane737, normal, noCap}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole list, so the order and number of lines count too. A missing file
        // gives one line only, although its settings carry the defaults. Numbers out of range are
        // shown as given, with the mode that follows: 1001 is outside 1 to 1000 and so sets no
        // cap.
        EXPECT_EQ(settingsLines(c.settings), c.lines);
    }
}

TEST_F(LogFile, ATypoInThePlaneLineShowsAsTheLineAndTheFallBackTo737) {
    const fs::path settings = folder / SETTINGS_FILE_NAME;
    // Without its "=" the second line gives no number, so Plane falls back to 737. Reading goes on
    // behind it, and Minimize=1 still counts.
    writeFile(settings, "[General]\nPlane 747\n[Screen]\nMinimize=1\n");
    const std::vector<std::string> expected = {
        "Velmora.ini: read, except line 2 and any other line not understood",
        "[General] Plane: no number in Velmora.ini, 737 by default: iFly 737NG mode",
        "[Screen] Minimize = 1: window minimised",
        "[Connector] PassesPerSecond: no number in Velmora.ini, 0 by default: passes back to back",
    };
    // Runs the real path, from the file through readSettings to the lines, where the table above
    // starts from ready-made settings.
    EXPECT_EQ(settingsLines(readSettings(settings.string().c_str())), expected);
}

TEST_F(LogFile, AFileSavedByNotepadAsUnicodeSaysSoAndGivesItsNumbers) {
    const fs::path settings = folder / SETTINGS_FILE_NAME;
    // "[General]\r\nPlane = 747\r\n" in UTF-16 LE, with its mark.
    std::string utf16 = "\xFF\xFE";
    // Every character here is ASCII, so its UTF-16 LE form is its own byte and then a zero: "["
    // becomes 5B 00.
    for (const char c : std::string("[General]\r\nPlane = 747\r\n")) {
        utf16 += c;
        // Has to be a char: appending the string "\0" would add nothing, since it ends at its
        // first zero.
        utf16 += '\0';
    }
    writeFile(settings, utf16);
    const std::vector<std::string> expected = {
        "Velmora.ini: read as UTF-16 LE",
        "[General] Plane = 747: iFly 747-400 mode (alpha)",
        "[Screen] Minimize: no number in Velmora.ini, 0 by default: window shown normally",
        "[Connector] PassesPerSecond: no number in Velmora.ini, 0 by default: passes back to back",
    };
    // The file has no [Screen] or [Connector] section, so only Plane shows a number from it and
    // the other two lines name their defaults.
    EXPECT_EQ(settingsLines(readSettings(settings.string().c_str())), expected);
}

} // namespace
