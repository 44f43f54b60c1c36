// The log file Velmora.log: every status line that the window shows, and what start-up
// found, with the local time to the millisecond, appended across runs in the folder the
// settings come from (the current folder). Before a line would take the file past
// LOG_FILE_BOUND bytes, the file becomes Velmora.log.1 (replacing the older one in one step)
// and a new Velmora.log begins, so neither file holds more than the bound. History is never
// dropped for the bound: while the roll cannot be made (a viewer holds a file open), the
// lines go on behind the old ones and each line tries the roll again.
//
// A log that cannot be written (no rights, a full disk, a folder of that name) is skipped
// without a word: it never stops the program, and the window shows its lines all the same.
//
// Portable: the C library's files, the time through the OS layer. Used on the
// user-interface thread only; the file is opened for each line, so another Velmora started
// in the same folder (which ends at once) can add its lines too.
#pragma once

#include "app/settings.h"
#include "platform/os.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr const char* LOG_FILE_NAME = "Velmora.log";
constexpr const char* LOG_FILE_OLD_NAME = "Velmora.log.1";

// Most bytes either file holds: under a megabyte however it is counted.
constexpr std::uint64_t LOG_FILE_BOUND = 1000000;

// Each line: "2026-03-14 09:26:53.123  text" and CR LF, as Notepad wants it.
constexpr std::size_t LOG_STAMP_LENGTH = 25; // the time and two blanks
constexpr std::size_t LOG_TEXT_MAX = 480;    // longer texts are cut
constexpr std::string_view LOG_FILE_LINE_END = "\r\n";
constexpr std::size_t LOG_FILE_LINE_MAX = LOG_STAMP_LENGTH + LOG_TEXT_MAX + 2;

// Writes one line for `text` at `time` into `out` and returns its length. A character below
// a blank (a CR or LF among them) becomes a blank, so that one text stays one line.
std::size_t formatLogFileLine(const os::LocalTime& time, std::string_view text,
                              char (&out)[LOG_FILE_LINE_MAX]);

// Whether a file of `size` bytes rolls over before `appended` more bytes go in: when they
// would take it past `bound`. An empty file never rolls: its line goes in whatever its
// length, and the older file is kept.
bool logFileMustRoll(std::uint64_t size, std::uint64_t appended, std::uint64_t bound);

// Program-wide state of the log: where it goes and how big it may grow. Tests point it
// elsewhere and reset it.
struct LogFileState {
    std::string path = LOG_FILE_NAME;
    std::string oldPath = LOG_FILE_OLD_NAME;
    std::uint64_t bound = LOG_FILE_BOUND;
};
extern LogFileState logFileState;

// Appends one line for `text` with the present local time, rolling over first when the
// line would not fit. When Velmora.log cannot be renamed (say, Velmora.log.1 is locked) both
// files are kept and the line is appended all the same, past the bound.
// False when the line could not be written; nothing else happens then.
bool logToFile(std::string_view text);

// ---- the lines start-up writes --------------------------------------------------------------

// The first line of a run: "==== Velmora <version> (process <id>) starts in <folder>". The
// process id tells apart two runs that write one log (a second start that hands over to the
// first, in the same folder).
std::string runStartLine(std::string_view version, std::string_view folder,
                         std::uint32_t processId);

// What the settings file gave, as a user reads it: whether Velmora.ini was read (as UTF-16
// LE or BE, when it was such a file; or missing or unreadable, or which line was not
// understood), then the plane mode, the window mode and the cap on passes a second, with
// the numbers read and whether they came from the file or are the defaults.
// Only the first line when the file could not be read: the program ends then.
std::vector<std::string> settingsLines(const Settings& settings);

// A message box that start-up or the window shows: `box "<caption>": <text>`.
std::string messageBoxLine(std::string_view caption, std::string_view text);

// The last line of a run: "==== Velmora (process <id>) ends, exit code <code>".
std::string runEndLine(int exitCode, std::uint32_t processId);
