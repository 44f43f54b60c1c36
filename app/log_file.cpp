#include "app/log_file.h"

#include <algorithm>
#include <cstdio>

LogFileState logFileState;

namespace {

// `width` decimal digits of `value`, which is first limited to what they can show.
char* putDigits(char* out, unsigned value, int width) {
    unsigned limit = 1;
    for (int i = 0; i < width; ++i)
        limit *= 10;
    value = std::min(value, limit - 1);
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// Opens the log for appending, after rolling it over when `appended` more bytes would take
// it past its bound. Null when it cannot be opened.
std::FILE* openForLine(std::size_t appended) {
    const LogFileState& log = logFileState;
    std::FILE* file = std::fopen(log.path.c_str(), "ab");
    if (file == nullptr) return nullptr;
    // A size that cannot be told (ftell's long ends at 2 GB on Windows) counts as too big.
    const long size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
    if (size >= 0 && !logFileMustRoll(static_cast<std::uint64_t>(size), appended, log.bound)) {
        return file;
    }
    std::fclose(file);
    // In one step, so that Velmora.log.1 is always one whole history. When the roll cannot
    // be made both files stay as they are and the line goes behind the old ones; the next
    // line tries again.
    if (!os::replaceFile(log.path.c_str(), log.oldPath.c_str())) {
        return std::fopen(log.path.c_str(), "ab");
    }
    return std::fopen(log.path.c_str(), "wb");
}

// How the lines of start-up tell what a key of the settings file gave.
struct KeyWording {
    const char* name; // "[General] Plane"
    std::int32_t defaultValue;
    std::int32_t choosing; // the one value that selects the other mode
    const char* chosen;    // that mode
    const char* otherwise; // the mode of every other value
    const char* onlyHint;  // for a value that is neither of the two
};

constexpr KeyWording PlaneWording = {
    "[General] Plane",         737, 747, "iFly 747-400 mode (alpha)", "iFly 737NG mode",
    "only 747 selects the 747"};
constexpr KeyWording MinimizeWording = {
    "[Screen] Minimize", 0, 1, "window minimised", "window shown normally", "only 1 minimises it"};

std::string keyLine(const KeyWording& key, std::int32_t value, bool given, bool chosen) {
    std::string line = key.name;
    if (given) {
        line += " = " + std::to_string(value) + ": ";
    } else {
        line += ": no number in Velmora.ini, " + std::to_string(key.defaultValue) + " by default: ";
    }
    line += chosen ? key.chosen : key.otherwise;
    if (value != key.choosing && value != key.defaultValue) {
        line += std::string(" (") + key.onlyHint + ")";
    }
    return line;
}

// PassesPerSecond is a number, not a choice between two modes: its line says the cap kept.
std::string passesPerSecondLine(const Settings& settings) {
    const std::uint32_t cap = passesPerSecondCap(settings);
    std::string line = "[Connector] PassesPerSecond";
    line += settings.passesPerSecondGiven
                ? " = " + std::to_string(settings.passesPerSecond) + ": "
                : std::string(": no number in Velmora.ini, 0 by default: ");
    line += cap == 0 ? std::string("passes back to back")
                     : "at most " + std::to_string(cap) + " passes a second";
    if (cap == 0 && settings.passesPerSecond != 0) {
        line += " (only 1 to " + std::to_string(PASSES_PER_SECOND_MAX) + " caps them)";
    }
    return line;
}

} // namespace

std::size_t formatLogFileLine(const os::LocalTime& time, std::string_view text,
                              char (&out)[LOG_FILE_LINE_MAX]) {
    char* p = out;
    p = putDigits(p, time.year, 4);
    *p++ = '-';
    p = putDigits(p, time.month, 2);
    *p++ = '-';
    p = putDigits(p, time.day, 2);
    *p++ = ' ';
    p = putDigits(p, time.hour, 2);
    *p++ = ':';
    p = putDigits(p, time.minute, 2);
    *p++ = ':';
    p = putDigits(p, time.second, 2);
    *p++ = '.';
    p = putDigits(p, time.millisecond, 3);
    *p++ = ' ';
    *p++ = ' ';
    for (const char c : text.substr(0, LOG_TEXT_MAX)) {
        *p++ = static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
    p = std::copy(LOG_FILE_LINE_END.begin(), LOG_FILE_LINE_END.end(), p);
    return static_cast<std::size_t>(p - out);
}

bool logFileMustRoll(std::uint64_t size, std::uint64_t appended, std::uint64_t bound) {
    return size > 0 && (size > bound || appended > bound - size);
}

bool logToFile(std::string_view text) {
    char line[LOG_FILE_LINE_MAX];
    const std::size_t length = formatLogFileLine(os::localTime(), text, line);
    std::FILE* file = openForLine(length);
    if (file == nullptr) return false;
    const bool written = std::fwrite(line, 1, length, file) == length;
    return std::fclose(file) == 0 && written;
}

namespace {
std::string processPart(std::uint32_t processId) {
    return "(process " + std::to_string(processId) + ")";
}
} // namespace

std::string runStartLine(std::string_view version, std::string_view folder,
                         std::uint32_t processId) {
    return "==== Velmora " + std::string(version) + " " + processPart(processId) + " starts in " +
           std::string(folder);
}

std::vector<std::string> settingsLines(const Settings& settings) {
    if (settings.parseResult < 0) return {"Velmora.ini: missing or unreadable"};
    std::vector<std::string> lines;
    std::string read = "Velmora.ini: read";
    // A file of bytes is the usual one; only the UTF-16 ones are named.
    if (settings.encoding == SettingsEncoding::Utf16LittleEndian) read += " as UTF-16 LE";
    if (settings.encoding == SettingsEncoding::Utf16BigEndian) read += " as UTF-16 BE";
    if (settings.parseResult == 0) {
        lines.push_back(read);
    } else {
        lines.push_back(read + ", except line " + std::to_string(settings.parseResult) +
                        " and any other line not understood");
    }
    lines.push_back(
        keyLine(PlaneWording, settings.plane, settings.planeGiven, selects747(settings)));
    lines.push_back(keyLine(MinimizeWording, settings.minimize, settings.minimizeGiven,
                            selectsMinimised(settings)));
    lines.push_back(passesPerSecondLine(settings));
    return lines;
}

std::string messageBoxLine(std::string_view caption, std::string_view text) {
    return "box \"" + std::string(caption) + "\": " + std::string(text);
}

std::string runEndLine(int exitCode, std::uint32_t processId) {
    return "==== Velmora " + processPart(processId) + " ends, exit code " +
           std::to_string(exitCode);
}
