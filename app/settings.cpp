#include "app/settings.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

Settings appSettings;

Settings readSettings(const char* path) {
    return readSettingsWith<IniFileReader>(path);
}

bool isDirectory(const char* path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

std::int32_t clampToInt32(long long value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

namespace {

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Cuts trailing white space in place.
char* stripRight(char* text) {
    char* end = text + std::strlen(text);
    while (end > text && isSpace(end[-1]))
        *--end = '\0';
    return text;
}

char* skipSpace(char* text) {
    while (*text != '\0' && isSpace(*text))
        ++text;
    return text;
}

// The first of `stops` (none when null) or the start of an inline comment (';' after white
// space), else the terminating NUL.
char* findStopOrComment(char* text, const char* stops) {
    bool afterSpace = false;
    while (*text != '\0' && (stops == nullptr || std::strchr(stops, *text) == nullptr) &&
           !(afterSpace && *text == ';')) {
        afterSpace = isSpace(*text);
        ++text;
    }
    return text;
}

template <std::size_t N> void copyName(char (&target)[N], const char* source) {
    std::size_t length = 0;
    while (length + 1 < N && source[length] != '\0') {
        target[length] = source[length];
        ++length;
    }
    target[length] = '\0';
}

std::string lowerKey(const char* section, const char* key) {
    std::string text = std::string(section) + '=' + key;
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// A UTF-16 file as the bytes of its UTF-8 form, one at a time, read as it goes.
class Utf16AsUtf8 {
  public:
    Utf16AsUtf8(std::FILE* file, bool bigEndian) : file(file), bigEndian(bigEndian) {}

    // The next byte, or EOF.
    int next() {
        if (pendingAt == pendingCount && !decodeOne()) return EOF;
        return pending[pendingAt++];
    }

  private:
    static constexpr std::uint32_t REPLACEMENT = 0xFFFD;

    // The next 16-bit unit, or -1 at the end (a last odd byte is dropped).
    long unit() {
        const int first = std::fgetc(file);
        const int second = first == EOF ? EOF : std::fgetc(file);
        if (second == EOF) return -1;
        return bigEndian ? (first << 8) | second : (second << 8) | first;
    }

    bool decodeOne() {
        long code = heldUnit >= 0 ? heldUnit : unit();
        heldUnit = -1;
        if (code < 0) return false;
        std::uint32_t character = static_cast<std::uint32_t>(code);
        if (code >= 0xD800 && code <= 0xDBFF) {
            const long low = unit();
            if (low >= 0xDC00 && low <= 0xDFFF) {
                character = 0x10000 + ((character - 0xD800) << 10) +
                            (static_cast<std::uint32_t>(low) - 0xDC00);
            } else {
                character = REPLACEMENT;
                heldUnit = low; // a unit of its own
            }
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            character = REPLACEMENT;
        }
        encode(character);
        return true;
    }

    void encode(std::uint32_t character) {
        pendingAt = 0;
        if (character < 0x80) {
            pending[0] = static_cast<unsigned char>(character);
            pendingCount = 1;
            return;
        }
        // The lead byte's mark and the number of continuation bytes, by the character's size.
        const int continuation = character < 0x800 ? 1 : character < 0x10000 ? 2 : 3;
        static constexpr unsigned char LEAD[] = {0, 0xC0, 0xE0, 0xF0};
        pending[0] =
            static_cast<unsigned char>(LEAD[continuation] | (character >> (6 * continuation)));
        for (int i = 1; i <= continuation; ++i) {
            pending[i] =
                static_cast<unsigned char>(0x80 | ((character >> (6 * (continuation - i))) & 0x3F));
        }
        pendingCount = continuation + 1;
    }

    std::FILE* file;
    bool bigEndian;
    long heldUnit = -1; // a unit read after a high surrogate that did not pair with it
    unsigned char pending[4] = {};
    int pendingCount = 0;
    int pendingAt = 0;
};

// As fgets(): at most size - 1 bytes, up to and with a line feed, then a NUL; false when
// nothing was left.
bool readLine(Utf16AsUtf8& text, char* line, int size) {
    int length = 0;
    while (length < size - 1) {
        const int byte = text.next();
        if (byte == EOF) break;
        line[length++] = static_cast<char>(byte);
        if (byte == '\n') break;
    }
    line[length] = '\0';
    return length > 0;
}

// The encoding by the file's first two bytes, its byte-order mark if it has one.
SettingsEncoding detectEncoding(std::FILE* file) {
    const int first = std::fgetc(file);
    const int second = first == EOF ? EOF : std::fgetc(file);
    if (first == 0xFF && second == 0xFE) return SettingsEncoding::Utf16LittleEndian;
    if (first == 0xFE && second == 0xFF) return SettingsEncoding::Utf16BigEndian;
    return SettingsEncoding::Bytes;
}

} // namespace

IniFileReader::IniFileReader(const char* path) {
    // Binary, to see the mark and the UTF-16 bytes as they are.
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        error = -1;
        return;
    }
    textEncoding = detectEncoding(file);
    if (textEncoding == SettingsEncoding::Bytes) {
        // Text mode, as inih reads it: on Windows CR LF becomes LF there.
        std::fclose(file);
        file = std::fopen(path, "r");
        if (file == nullptr) {
            error = -1;
            return;
        }
    }
    char line[LINE_BUFFER_SIZE];
    int lineNumber = 0;
    Utf16AsUtf8 utf16(file, textEncoding == SettingsEncoding::Utf16BigEndian);
    const auto nextLine = [&] {
        return textEncoding == SettingsEncoding::Bytes
                   ? std::fgets(line, LINE_BUFFER_SIZE, file) != nullptr
                   : readLine(utf16, line, LINE_BUFFER_SIZE);
    };
    while (nextLine()) {
        if (lineNumber < INT_MAX) ++lineNumber;
        parseLine(line, lineNumber);
    }
    std::fclose(file);
}

void IniFileReader::parseLine(char* line, int lineNumber) {
    char* start = line;
    if (lineNumber == 1 && static_cast<unsigned char>(start[0]) == 0xEF &&
        static_cast<unsigned char>(start[1]) == 0xBB &&
        static_cast<unsigned char>(start[2]) == 0xBF) {
        start += 3;
    }
    start = skipSpace(stripRight(start));
    if (*start == '\0' || *start == ';' || *start == '#') return;

    if (previousKey[0] != '\0' && start > line) {
        // Indented: the value goes on.
        *findStopOrComment(start, nullptr) = '\0';
        addValue(section, previousKey, stripRight(start));
        return;
    }

    if (*start == '[') {
        char* end = findStopOrComment(start + 1, "]");
        if (*end == ']') {
            *end = '\0';
            copyName(section, start + 1);
            previousKey[0] = '\0';
        } else if (error == 0) {
            error = lineNumber;
        }
        return;
    }

    char* end = findStopOrComment(start, "=:");
    if (*end != '=' && *end != ':') {
        if (error == 0) error = lineNumber;
        return;
    }
    *end = '\0';
    const char* key = stripRight(start);
    char* value = end + 1;
    *findStopOrComment(value, nullptr) = '\0';
    value = stripRight(skipSpace(value));
    copyName(previousKey, key);
    addValue(section, key, value);
}

void IniFileReader::addValue(const char* sectionName, const char* key, const char* value) {
    std::string& text = values[lowerKey(sectionName, key)];
    if (!text.empty()) text += '\n';
    text += value;
}

static std::int32_t integerOrDefault(const char* text, std::int32_t defaultValue) {
    char* end = nullptr;
    const long long number = std::strtoll(text, &end, 0);
    return end > text ? clampToInt32(number) : defaultValue;
}

std::int32_t IniFileReader::getInteger(const char* sectionName, const char* key,
                                       std::int32_t defaultValue) const {
    const auto found = values.find(lowerKey(sectionName, key));
    if (found == values.end()) return defaultValue;
    return integerOrDefault(found->second.c_str(), defaultValue);
}
