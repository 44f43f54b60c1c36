// The four aircraft areas in memory, sized as the add-ons map them, for the native tests of
// the stand-in's map and bench: fields set by area and offset, and the map's view of them.
#pragma once

#include "simulator/offset_map/expected_map.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace simtest {

inline constexpr std::uint32_t AREA_SIZES[offsetmap::AREA_COUNT] = {4273, 6773, 3769, 10157};

class AircraftAreas {
  public:
    AircraftAreas() {
        for (std::uint32_t area = 0; area < offsetmap::AREA_COUNT; ++area) {
            bytes_[area].assign(AREA_SIZES[area], 0);
        }
    }
    void setS32(offsetmap::Area area, std::uint32_t offset, std::int32_t value) {
        std::memcpy(bytes_[area].data() + offset, &value, sizeof value);
    }
    void setF64(offsetmap::Area area, std::uint32_t offset, double value) {
        std::memcpy(bytes_[area].data() + offset, &value, sizeof value);
    }
    std::int32_t s32(offsetmap::Area area, std::uint32_t offset) const {
        std::int32_t value;
        std::memcpy(&value, bytes_[area].data() + offset, sizeof value);
        return value;
    }
    std::vector<std::uint8_t>& bytes(std::uint32_t area) { return bytes_[area]; }
    offsetmap::Aircraft view() const {
        offsetmap::Aircraft aircraft;
        for (std::uint32_t area = 0; area < offsetmap::AREA_COUNT; ++area) {
            aircraft.bytes[area] = bytes_[area].data();
            aircraft.sizes[area] = AREA_SIZES[area];
        }
        return aircraft;
    }

  private:
    std::vector<std::uint8_t> bytes_[offsetmap::AREA_COUNT];
};

} // namespace simtest
