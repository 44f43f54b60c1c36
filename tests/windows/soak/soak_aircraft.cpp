#include "soak_aircraft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace soakrun {

namespace {

using offsetmap::Plane;

// Indexed by area number. The copy of an area gets exactly this many bytes, which is also the
// limit store() checks against and the length sendWhole() writes.
constexpr std::uint32_t AREA_SIZES[offsetmap::AREA_COUNT] = {4273, 6773, 3769, 10157};
constexpr std::uint32_t SELECTOR_FIELD = 0x7BC; // 737, read by commands 636 and 637

// Values that a careless conversion gets wrong: NaN (quiet, signalling, negative),
// infinities, numbers beyond S32 and U16, fractions around 0 and 1, a denormal, -0.
const double SPECIAL_F64[] = {
    std::numeric_limits<double>::quiet_NaN(),
    std::bit_cast<double>(std::uint64_t{0x7FF0000000000001}),
    std::bit_cast<double>(std::uint64_t{0xFFF8000000000000}),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    1e300,
    -1e300,
    2147483648.0,
    -2147483649.0,
    4294967296.5,
    2147483647.9,
    -2147483647.9,
    65535.0,
    65536.0,
    32767.9,
    -32768.5,
    0.5,
    -0.5,
    0.9999,
    1e-310,
    -0.0,
};
constexpr std::int32_t SPECIAL_S32[] = {
    std::numeric_limits<std::int32_t>::min(),
    std::numeric_limits<std::int32_t>::max(),
    65535,
    65536,
    -32768,
    32768,
    -1,
    255,
    256,
};
// Light fields are 0 or 1 mostly; the encoded terms and odd values now and then.
constexpr std::int32_t ODD_LIGHTS[] = {2, 3, 4, 5, 7, 12, 300, -1, 0x7FFFFFFF};
// Digit fields: 0..9, 10 and up blank, 11 also the minus sign, and what no display shows.
constexpr std::int32_t ODD_DIGITS[] = {10, 11, 12, 15, -1, 99};

} // namespace

// Only the plane's own two areas get bytes. The copies of the others stay empty, so store() drops
// a write to them.
SoakAircraft::SoakAircraft(winetest::Sim& sim, Plane plane, std::uint32_t seed)
    : sim_(sim), plane_(plane),
      random_(seed), areas_{offsetmap::firstArea(plane), offsetmap::secondArea(plane)} {
    for (const std::uint32_t area : areas_) {
        bytes_[area].assign(AREA_SIZES[area], 0);
    }
    collectFields();
}

// Builds the pool that change() draws from, out of the plane's own map. A field that several rows
// name is entered once for each, and is drawn that much more often.
void SoakAircraft::collectFields() {
    const offsetmap::OffsetMap& map = offsetmap::offsetMap(plane_);
    for (const offsetmap::IndicatorRow& row : map.indicators) {
        for (const offsetmap::BitCell& cell : row.bits) {
            if (cell.term != offsetmap::Term::None) {
                fields_.push_back({cell.area, cell.field, FieldKind::Light});
            }
        }
    }
    for (const offsetmap::DisplayRow& row : map.displays) {
        for (std::uint32_t i = 0; i < row.digits; ++i) {
            fields_.push_back({offsetmap::SDK_737, row.fields[i], FieldKind::Digit});
        }
        if (row.hasSign) {
            fields_.push_back({offsetmap::SDK_737, row.signField, FieldKind::SignDigit});
        }
    }
    for (const offsetmap::ValueRow& row : map.values) {
        fields_.push_back(
            {offsetmap::SDK_737, row.source, row.f64 ? FieldKind::F64 : FieldKind::S32});
    }
    if (plane_ == Plane::B737) {
        fields_.push_back({offsetmap::SDK_737, SELECTOR_FIELD, FieldKind::Selector});
    }
}

void SoakAircraft::store(std::uint32_t area, std::uint32_t offset, const void* bytes,
                         std::uint32_t size) {
    std::vector<std::uint8_t>& target = bytes_[area];
    // Compared by subtraction because offset + size could wrap in 32 bits: 0xFFFFFFFC + 8 gives 4,
    // which would pass.
    if (offset > target.size() || size > target.size() - offset) {
        return;
    }
    std::memcpy(target.data() + offset, bytes, size);
    // Equal ends mean nothing is waiting. Otherwise the span grows to cover both writes: 4 bytes
    // at 100, then 4 at 40, give 40..104. The untouched bytes between are sent too, with the
    // values the copy already holds.
    if (dirtyBegin_[area] == dirtyEnd_[area]) {
        dirtyBegin_[area] = offset;
        dirtyEnd_[area] = offset + size;
    } else {
        dirtyBegin_[area] = std::min(dirtyBegin_[area], offset);
        dirtyEnd_[area] = std::max(dirtyEnd_[area], offset + size);
    }
}

void SoakAircraft::changeField(const Field& field) {
    std::uniform_int_distribution<int> percent(0, 99);
    std::int32_t s32 = 0;
    switch (field.kind) {
    case FieldKind::Light:
        s32 = percent(random_) < 85 ? percent(random_) % 2
                                    : ODD_LIGHTS[random_() % std::size(ODD_LIGHTS)];
        break;
    case FieldKind::Digit:
    case FieldKind::SignDigit:
        s32 = percent(random_) < 80 ? percent(random_) % 10
                                    : ODD_DIGITS[random_() % std::size(ODD_DIGITS)];
        // The minus sign replaces the digit just drawn in 40 of 100 cases; the others keep that
        // draw, odd values included.
        if (field.kind == FieldKind::SignDigit && percent(random_) < 40) {
            s32 = offsetmap::DIGIT_MINUS;
        }
        break;
    case FieldKind::F64: {
        const int pick = percent(random_);
        double value = 0.0;
        if (pick < 25) {
            value = SPECIAL_F64[random_() % std::size(SPECIAL_F64)];
        } else if (pick < 60) {
            value = std::uniform_real_distribution<double>(-5000.0, 5000.0)(random_);
        } else if (pick < 80) {
            value = std::uniform_real_distribution<double>(-1.5, 1.5)(random_);
        } else {
            value = std::uniform_real_distribution<double>(-1e6, 1e6)(random_);
        }
        store(field.area, field.offset, &value, sizeof value);
        return;
    }
    case FieldKind::S32:
        s32 = percent(random_) < 20
                  ? SPECIAL_S32[random_() % std::size(SPECIAL_S32)]
                  : std::uniform_int_distribution<std::int32_t>(-20, 300)(random_);
        break;
    case FieldKind::Selector:
        // While held, the position stays and its exchange mark too, though change() still counts
        // the draw.
        if (selectorHeld_) {
            return;
        }
        // Nine draws in ten give 0..2, the tenth gives 3. The mark moves even when the same
        // position is drawn again.
        s32 = percent(random_) < 90 ? percent(random_) % 3 : 3;
        selectorChangedAt_ = sim_.exchanges();
        break;
    }
    store(field.area, field.offset, &s32, sizeof s32);
}

// A whole display at once: a number with its leading zeros blank, all blank, all eights, or
// a negative number.
void SoakAircraft::changeDisplay(const offsetmap::DisplayRow& row) {
    // One draw decides the whole display: 0 all blank, 1 all eights, 2..6 a plain number, 7..9 a
    // number with a minus sign if the row has a sign field.
    const int pick = std::uniform_int_distribution<int>(0, 9)(random_);
    std::int32_t digits[5] = {};
    std::uint32_t number = random_() % 100000;
    // Filled from the last digit backwards, so a short display takes the low digits: 70042 on
    // three digits gives 0, 4, 2, and the next loop turns that into blank, 4, 2.
    for (std::uint32_t i = row.digits; i-- > 0;) {
        digits[i] = static_cast<std::int32_t>(number % 10);
        number /= 10;
    }
    // Stops before the last digit, so that zero still shows as a single 0 and not as an empty
    // display.
    for (std::uint32_t i = 0; i + 1 < row.digits && digits[i] == 0; ++i) {
        digits[i] = offsetmap::DIGIT_BLANK;
    }
    for (std::uint32_t i = 0; i < row.digits; ++i) {
        const std::int32_t digit = pick == 0 ? offsetmap::DIGIT_BLANK : pick == 1 ? 8 : digits[i];
        store(offsetmap::SDK_737, row.fields[i], &digit, sizeof digit);
    }
    if (row.hasSign) {
        const std::int32_t sign = pick >= 7 ? offsetmap::DIGIT_MINUS : offsetmap::DIGIT_BLANK;
        store(offsetmap::SDK_737, row.signField, &sign, sizeof sign);
    }
}

// One draw in six sets a whole display if the map has displays; it counts as one change however
// many digits it writes. The send comes after the loop, so a call makes at most one write per
// area.
void SoakAircraft::change(std::uint32_t fields) {
    if (frozen_ || away_) {
        return;
    }
    const offsetmap::OffsetMap& map = offsetmap::offsetMap(plane_);
    for (std::uint32_t i = 0; i < fields; ++i) {
        if (!map.displays.empty() && random_() % 6 == 0) {
            changeDisplay(map.displays[random_() % map.displays.size()]);
        } else {
            changeField(fields_[random_() % fields_.size()]);
        }
        ++changes_;
    }
    sendDirty();
}

bool SoakAircraft::sendDirty() {
    bool ok = true;
    for (const std::uint32_t area : areas_) {
        if (dirtyBegin_[area] != dirtyEnd_[area]) {
            const std::uint32_t begin = dirtyBegin_[area];
            // The write stands before `&& ok` so that the second area is still sent when the first
            // one failed.
            ok = sim_.setField(static_cast<sim::SimArea>(area), begin, bytes_[area].data() + begin,
                               dirtyEnd_[area] - begin) &&
                 ok;
            // Cleared whatever the write returned. The bytes stay in the copy and go out again
            // with the next span that covers them, or with a whole write.
            dirtyBegin_[area] = dirtyEnd_[area] = 0;
        }
    }
    return ok;
}

bool SoakAircraft::sendWhole(std::uint32_t area) {
    dirtyBegin_[area] = dirtyEnd_[area] = 0;
    return sim_.setField(static_cast<sim::SimArea>(area), 0, bytes_[area].data(),
                         static_cast<std::uint32_t>(bytes_[area].size()));
}

// While away only the copy changes and the result is true; restore() later sets the flag to 1
// whatever was stored here.
bool SoakAircraft::setReady(bool ready) {
    const std::int32_t flag = ready ? 1 : 0;
    store(areas_[1], offsetmap::readyFlagOffset(plane_), &flag, sizeof flag);
    return away_ || sendDirty();
}

bool SoakAircraft::load() {
    // Twenty rounds of as many draws as there are entries: about 17 draws per entry on average
    // with displays in the map (20 × 5/6), 20 without. What these rounds send doesn't matter, as
    // restore() writes both areas whole once they are open.
    for (std::uint32_t i = 0; i < 20; ++i) {
        change(static_cast<std::uint32_t>(fields_.size()));
    }
    return sim_.openArea(static_cast<sim::SimArea>(areas_[0])) &&
           sim_.openArea(static_cast<sim::SimArea>(areas_[1])) && restore();
}

bool SoakAircraft::closeAreas() {
    // Set before the areas close, and cleared only by a restore() that succeeds, so change()
    // leaves the copy alone in between.
    away_ = true;
    return sim_.closeArea(static_cast<sim::SimArea>(areas_[0])) &&
           sim_.closeArea(static_cast<sim::SimArea>(areas_[1]));
}

bool SoakAircraft::reopenZeroed() {
    // The zeroed area makes the position read 0, which counts as a change of the selector.
    selectorChangedAt_ = sim_.exchanges();
    return sim_.openArea(static_cast<sim::SimArea>(areas_[0])) &&
           sim_.openArea(static_cast<sim::SimArea>(areas_[1]));
}

bool SoakAircraft::restore() {
    // The state first, the ready flag last: what the ready flag says is valid is there.
    const std::int32_t ready = 1;
    // The copy holds flag 1 from here on, so the second area can't go through sendWhole(): the
    // flag would arrive along with the state. It is sent from a duplicate with flag 0, and the
    // flag follows in a write of its own.
    std::memcpy(bytes_[areas_[1]].data() + offsetmap::readyFlagOffset(plane_), &ready, 4);
    std::vector<std::uint8_t> notReady = bytes_[areas_[1]];
    std::memset(notReady.data() + offsetmap::readyFlagOffset(plane_), 0, 4);
    const bool ok =
        sendWhole(areas_[0]) &&
        sim_.setField(static_cast<sim::SimArea>(areas_[1]), 0, notReady.data(),
                      static_cast<std::uint32_t>(notReady.size())) &&
        sim_.setS32(static_cast<sim::SimArea>(areas_[1]), offsetmap::readyFlagOffset(plane_), 1);
    // A write that failed leaves the aircraft away, so no random change is laid over a
    // half-written state.
    away_ = !ok;
    selectorChangedAt_ = sim_.exchanges();
    return ok;
}

// The pointers lead into this object's own buffers, which are not resized after construction: they
// hold as long as the object does, and later changes show through them.
offsetmap::Aircraft SoakAircraft::view() const {
    offsetmap::Aircraft aircraft;
    for (const std::uint32_t area : areas_) {
        aircraft.bytes[area] = bytes_[area].data();
        aircraft.sizes[area] = static_cast<std::uint32_t>(bytes_[area].size());
    }
    return aircraft;
}

std::int32_t SoakAircraft::selectorReported() const {
    if (plane_ != Plane::B737) {
        return 0;
    }
    std::int32_t value;
    std::memcpy(&value, bytes_[offsetmap::SDK_737].data() + SELECTOR_FIELD, sizeof value);
    return value;
}

} // namespace soakrun
