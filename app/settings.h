// The settings file "Velmora.ini": integer keys, read once at start-up.
//
//   [General]   Plane           = 747 selects the 747 (alpha) connector, anything else
//                                 the 737 one
//   [Screen]    Minimize        = 1 starts the window minimised, anything else shows it
//                                 normally
//   [Connector] PassesPerSecond = 1..1000 caps the pace of passes; anything else (0, the
//                                 default) runs them back to back
//
// The file is read with IniFileReader, our own reader, in every build: it keeps the parsing
// rules of inih's INIReader line for line, and there is no Windows build of inih to ship.
// The native tests hold it against INIReader itself, as their oracle.
#pragma once

#include <cstdint>
#include <map>
#include <string>

constexpr const char* SETTINGS_FILE_NAME = "Velmora.ini";

// How the bytes of the file were taken. Notepad saves "Unicode" as UTF-16 little-endian and
// "Unicode big endian" as big-endian, each with its byte-order mark; Windows' own profile
// functions read those as text, and so does our reader. Any other file is read byte by
// byte (ASCII, ANSI or UTF-8, with or without a mark: the keys and numbers are ASCII).
enum class SettingsEncoding { Bytes, Utf16LittleEndian, Utf16BigEndian };

// Parse result of a settings reader: negative when the file cannot be opened (a directory
// of that name counts as one that cannot be opened), 0 when the whole file parsed, else
// the number of the first line that failed to parse (the keys read are still used).
struct Settings {
    int parseResult = 0;
    std::int32_t plane = 737;         // General / Plane
    std::int32_t minimize = 0;        // Screen / Minimize
    bool planeGiven = false;          // the file holds a number for Plane, else the default is used
    bool minimizeGiven = false;       // the same for Minimize
    std::int32_t passesPerSecond = 0; // Connector / PassesPerSecond as read
    bool passesPerSecondGiven = false;                   // the same for PassesPerSecond
    SettingsEncoding encoding = SettingsEncoding::Bytes; // as our reader found the file
};

// Only the exact values select the other mode.
inline bool selects747(const Settings& settings) {
    return settings.plane == 747;
}
inline bool selectsMinimised(const Settings& settings) {
    return settings.minimize == 1;
}
// The cap on passes a second that the connector keeps: the number read when it is 1 to 1000,
// else 0 (back to back).
constexpr std::int32_t PASSES_PER_SECOND_MAX = 1000;
inline std::uint32_t passesPerSecondCap(const Settings& settings) {
    const std::int32_t read = settings.passesPerSecond;
    return read >= 1 && read <= PASSES_PER_SECOND_MAX ? static_cast<std::uint32_t>(read) : 0;
}

// Reads the keys from `path` with IniFileReader.
Settings readSettings(const char* path);

// Same, with a chosen reader that offers parseResult() and getInteger(section, key,
// default): the differential test runs INIReader through the very same code.
template <class Reader> Settings readSettingsWith(const char* path);

// The program-wide settings: written once by start-up before the connector thread starts,
// only read afterwards.
extern Settings appSettings;

// ---- the readers ------------------------------------------------------------------------

// Our own reader: line for line the parsing rules of inih with its default options:
//  - the file is read as fgets() reads it, in chunks of at most LINE_BUFFER_SIZE - 1
//    bytes, so a longer line is parsed as several lines (as inih does), and a NUL byte
//    ends the text of its line;
//  - a file that begins with a UTF-16 byte-order mark (FF FE or FE FF) is first turned
//    into UTF-8, as it goes, and then read as inih reads that UTF-8 file (a character that
//    UTF-16 cannot hold, a lone surrogate, becomes U+FFFD; a last odd byte is dropped);
//  - a UTF-8 byte-order mark before the first line is skipped;
//  - blank lines and lines starting with ';' or '#' are ignored; ';' preceded by white
//    space starts an inline comment;
//  - "[name]" starts a section (names longer than 49 bytes are cut), "name = value" or
//    "name : value" sets a key; white space around names and values is dropped;
//  - an indented line after a key continues that key's value;
//  - anything else is a parse error, reported by its line number; parsing goes on;
//  - a key given again (or continued) gets the new text appended after a line feed, unless
//    the value so far is empty, so the integer getter sees the first number.
class IniFileReader {
  public:
    static constexpr int LINE_BUFFER_SIZE = 200;
    static constexpr std::size_t NAME_BUFFER_SIZE = 50;

    explicit IniFileReader(const char* path);

    int parseResult() const { return error; }
    SettingsEncoding encoding() const { return textEncoding; }

    // The value as a signed integer with automatic base (strtol with base 0: optional sign,
    // 0x hexadecimal, leading 0 octal), text behind the number ignored, clamped to 32 bits
    // as a 32-bit strtol clamps; the default when the key is missing or its value does not
    // begin with a number.
    std::int32_t getInteger(const char* section, const char* key, std::int32_t defaultValue) const;

  private:
    void parseLine(char* line, int lineNumber);
    void addValue(const char* section, const char* key, const char* value);

    int error = 0;
    SettingsEncoding textEncoding = SettingsEncoding::Bytes;
    char section[NAME_BUFFER_SIZE] = {};
    char previousKey[NAME_BUFFER_SIZE] = {};
    std::map<std::string, std::string> values; // "section=key" in lower case -> value
};

// ---- helpers shared by the readers ------------------------------------------------------

// True when `path` names a directory. Start-up treats that as a file that cannot be
// opened, whatever the C library's fopen() makes of it (glibc opens a directory and then
// fails to read it, which a reader would report as an empty, well-formed file).
bool isDirectory(const char* path);

// A strtol() result of any width, clamped to 32 bits as a 32-bit strtol clamps.
std::int32_t clampToInt32(long long value);

// Whether the reader has a number for the key: only then does its answer not depend on the
// default (the readers offer nothing more direct, and this asks exactly what the getter
// decides).
template <class Reader>
bool givesNumber(const Reader& reader, const char* section, const char* key) {
    return reader.getInteger(section, key, INT32_MIN) == reader.getInteger(section, key, INT32_MAX);
}

template <class Reader> Settings readSettingsWith(const char* path) {
    Settings settings;
    if (isDirectory(path)) {
        settings.parseResult = -1;
        return settings;
    }
    const Reader reader(path);
    settings.parseResult = reader.parseResult();
    settings.minimize = reader.getInteger("Screen", "Minimize", 0);
    settings.plane = reader.getInteger("General", "Plane", 737);
    settings.minimizeGiven = givesNumber(reader, "Screen", "Minimize");
    settings.planeGiven = givesNumber(reader, "General", "Plane");
    if constexpr (requires { reader.encoding(); }) settings.encoding = reader.encoding();
    settings.passesPerSecond = reader.getInteger("Connector", "PassesPerSecond", 0);
    settings.passesPerSecondGiven = givesNumber(reader, "Connector", "PassesPerSecond");
    return settings;
}
