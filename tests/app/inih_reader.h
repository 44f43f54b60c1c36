// inih's INIReader, the oracle that our own settings reader is held against: behind the two
// calls that readSettingsWith() asks of a reader, its long results clamped to 32 bits, so that
// a build with 64-bit long reads the same numbers as Windows, where long has 32 bits. Only
// the differential checks use it (the settings test and the settings fuzz target); the
// program itself never reads a file with it.
#pragma once

#include "app/settings.h"

#include <INIReader.h>

#include <cstdint>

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
