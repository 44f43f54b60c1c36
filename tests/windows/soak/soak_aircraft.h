// The soak run's aircraft: its own copy of both SDK areas of the plane, changed a few fields
// at a time (lights, display digits with blanks, minus signs and all-eights, values with NaN,
// infinities and numbers far out of range), each change written to the stand-in at once.
// The copy is the truth the checks compare against: expected_map.h computes from it what
// Velmora must publish.
#pragma once

#include "wine_test_support.h"

#include "simulator/offset_map/expected_map.h"

#include <cstdint>
#include <random>
#include <vector>

namespace soakrun {

class SoakAircraft {
  public:
    SoakAircraft(winetest::Sim& sim, offsetmap::Plane plane, std::uint32_t seed);

    // Both areas opened (zeroed by the stand-in) and written whole, the ready flag 1.
    bool load();
    // `fields` fields take new values. Nothing changes while frozen or away.
    void change(std::uint32_t fields);
    void freeze(bool on) { frozen_ = on; }

    // Faults. The stand-in lets go of both areas (a client that holds them keeps them).
    bool closeAreas();
    // The areas made again, zeroed by the stand-in (the ready flag reads 0), as an aircraft
    // that reloads; restore() then writes the state back and sets the ready flag.
    bool reopenZeroed();
    bool restore();
    bool setReady(bool ready);

    // The state, as expected_map.h reads it.
    offsetmap::Aircraft view() const;
    // The selector position the aircraft reports at SDK+0x7BC (737); kept as it is while held.
    std::int32_t selectorReported() const;
    void holdSelector(bool on) { selectorHeld_ = on; }
    // The exchanges Velmora has made since the position last changed: a pass reads the
    // areas before its exchange, so a command read by an exchange soon after a change may
    // have been dispatched on the position before it.
    std::uint32_t selectorSteadyFor() const { return sim_.exchanges() - selectorChangedAt_; }

    std::uint64_t changes() const { return changes_; }

  private:
    enum class FieldKind : std::uint8_t { Light, Digit, SignDigit, F64, S32, Selector };
    struct Field {
        std::uint32_t area;
        std::uint32_t offset;
        FieldKind kind;
    };

    void collectFields();
    void changeField(const Field& field);
    void changeDisplay(const offsetmap::DisplayRow& row);
    void store(std::uint32_t area, std::uint32_t offset, const void* bytes, std::uint32_t size);
    bool sendDirty();
    bool sendWhole(std::uint32_t area);

    winetest::Sim& sim_;
    offsetmap::Plane plane_;
    std::mt19937 random_;
    std::uint32_t areas_[2];
    std::vector<std::uint8_t> bytes_[offsetmap::AREA_COUNT];
    std::uint32_t dirtyBegin_[offsetmap::AREA_COUNT] = {};
    std::uint32_t dirtyEnd_[offsetmap::AREA_COUNT] = {};
    std::vector<Field> fields_;
    bool frozen_ = false;
    bool away_ = false;
    bool selectorHeld_ = false;
    std::uint32_t selectorChangedAt_ = 0; // the stand-in's exchange count then
    std::uint64_t changes_ = 0;
};

} // namespace soakrun
