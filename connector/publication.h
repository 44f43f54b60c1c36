// publishIfChanged: the one rule by which values reach the FSUIPC offset block.
//
// A value is offered to FsuipcClient::write only when it differs from its shadow, the value
// last offered for the same offset; the shadow is then updated whether or not the record
// was queued. Shadows start at 0 and live as long as the process. A shadow can also be
// marked unknown, so that the next pass offers its value whatever it holds: the connectors
// do this after every successful connect, so that a restarted FSUIPC gets the whole map.
#pragma once

#include <cstddef>
#include <cstdint>

struct ShadowS32 {
    std::int32_t value = 0;
    bool unknown = false;
};

struct ShadowF64 {
    double value = 0.0;
    bool unknown = false;
};

// S32: equal when all 32 bits are equal. F64: equal only when neither is NaN and both are
// numerically equal (0.0 equals -0.0); IEEE comparison gives exactly that.
inline bool sameS32(std::int32_t value, std::int32_t shadow) {
    return value == shadow;
}
inline bool sameF64(double value, double shadow) {
    return value == shadow;
}

// The integer whose low bytes are written: trunc(value) as S32; NaN and values whose
// truncation lies outside the S32 range give INT32_MIN (0x80000000).
std::int32_t truncateToS32(double value);

// The part of publishIfChanged for a value found changed (or its shadow unknown): offers
// the value and updates the shadow. Out of line, since a pass takes it only for changes.
void publishChanged(std::uint32_t offset, std::uint32_t size, std::int32_t value,
                    ShadowS32& shadow);
void publishChanged(std::uint32_t offset, std::uint32_t size, double value, ShadowF64& shadow,
                    double factor);

// Offers `value` under the rule; `size` is 1 or 2, the data are the low bytes of the
// (converted) integer, little-endian. An F64 is multiplied by `factor` before truncation.
// Inline: every pass runs the comparison for every offset of the map, and it is all that
// an unchanged value costs.
inline void publishIfChanged(std::uint32_t offset, std::uint32_t size, std::int32_t value,
                             ShadowS32& shadow) {
    // Both tests folded into one word, so that an unchanged value costs a single branch.
    const std::uint32_t differs =
        (static_cast<std::uint32_t>(value) ^ static_cast<std::uint32_t>(shadow.value)) |
        static_cast<std::uint32_t>(shadow.unknown);
    if (differs == 0) [[likely]]
        return;
    publishChanged(offset, size, value, shadow);
}
inline void publishIfChanged(std::uint32_t offset, std::uint32_t size, double value,
                             ShadowF64& shadow, double factor = 1.0) {
    if (!shadow.unknown && sameF64(value, shadow.value)) [[likely]]
        return;
    publishChanged(offset, size, value, shadow, factor);
}

// Marks every shadow of a map unknown.
void invalidateShadows(ShadowS32* shadows, std::size_t count);
void invalidateShadows(ShadowF64* shadows, std::size_t count);
