// inih's INIReader, the oracle that our own settings reader is held against: behind the two
// calls that readSettingsWith() asks of a reader, its long results clamped to 32 bits, so that
// a build with 64-bit long reads the same numbers as Windows, where long has 32 bits. Only
// the differential checks use it (the settings test and the settings fuzz target); the
// program itself never reads a file with it.
#pragma once

#include "app/settings.h"

#include <INIReader.h>

#include <cstddef>
#include <cstdint>
#include <iconv.h>
#include <optional>
#include <string>

class InihFileReader {
  public:
    explicit InihFileReader(const char* path) : reader(path) {}
    int parseResult() const { return reader.ParseError(); }
    std::int32_t getInteger(const char* section, const char* key, std::int32_t defaultValue) const {
        // GetInteger's default comes back unchanged; a long outside 32 bits is clamped.
        return clampToInt32(reader.GetInteger(section, key, defaultValue));
    }

  private:
    INIReader reader;
};

// `text` turned from one encoding into another by the C library's iconv; nothing when it is
// not valid in `from`. The reference reads a UTF-16 settings file as the UTF-8 file that this
// makes of it ("UTF-16" reads the byte-order mark and drops it), so that our reader's own
// conversion is held against one it does not share.
inline std::optional<std::string> convertText(const std::string& text, const char* from,
                                              const char* to) {
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string in = text;
    std::string out(text.size() * 4 + 16, '\0');
    char* inAt = in.data();
    std::size_t inLeft = in.size();
    char* outAt = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    iconv_close(converter);
    if (done == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// Whether the bytes of a file begin with a UTF-16 byte-order mark, either way round.
inline bool startsWithUtf16Mark(const std::string& bytes) {
    return bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                                 (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
}
