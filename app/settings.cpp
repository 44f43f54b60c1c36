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

} // namespace

IniFileReader::IniFileReader(const char* path) {
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        error = -1;
        return;
    }
    char line[LINE_BUFFER_SIZE];
    int lineNumber = 0;
    while (std::fgets(line, LINE_BUFFER_SIZE, file) != nullptr) {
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
