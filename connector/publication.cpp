/*
 * Sends changed values to the FSUIPC client as little-endian bytes and records them in their
 * shadows. Both publishChanged overloads tell the monitor first, while the shadow still holds the
 * old value, then offer the new one and store it.
 */
#include "connector/publication.h"

#include "connector/monitor_feed.h"
#include "links/bytes.h"
#include "links/fsuipc_client.h"

#include <cmath>
#include <limits>

namespace {

// Hands the low `size` bytes of `value`, little-endian, to the client. The outcome is not
// the caller's business: a record that cannot be queued is simply dropped.
void offer(std::uint32_t offset, std::uint32_t size, std::int32_t value) {
    std::uint8_t data[4];
    bytes::storeS32(data, value);
    std::uint32_t writeResult = IPC_OK;
    // Clamped to the four bytes that data holds.
    fsuipcClient.write(offset, size < sizeof data ? size : sizeof data, data, writeResult);
}

} // namespace

std::int32_t truncateToS32(double value) {
    constexpr std::int32_t invalid = std::numeric_limits<std::int32_t>::min();
    // Tested first, because NaN fails both range comparisons and would reach an undefined cast.
    if (std::isnan(value)) return invalid;
    const double truncated = std::trunc(value);
    // Checked after truncation, so 2147483647.9 still gives 2147483647.
    if (truncated < -2147483648.0 || truncated > 2147483647.0) return invalid;
    return static_cast<std::int32_t>(truncated);
}

void publishChanged(std::uint32_t offset, std::uint32_t size, std::int32_t value,
                    ShadowS32& shadow) {
    if (monitorOpen()) monitorChange(offset, size, shadow.value, value);
    offer(offset, size, value);
    shadow.value = value;
    shadow.unknown = false;
}

void publishChanged(std::uint32_t offset, std::uint32_t size, double value, ShadowF64& shadow,
                    double factor) {
    const std::int32_t published = truncateToS32(value * factor);
    if (monitorOpen())
        monitorChangeF64(offset, size, truncateToS32(shadow.value * factor), published,
                         shadow.value, value);
    offer(offset, size, published);
    // Keeps the unscaled value, which publishIfChanged compares before applying any factor.
    shadow.value = value;
    shadow.unknown = false;
}

// Leaves the values alone, so re-offering an unchanged one reaches the client but makes no monitor
// record.
void invalidateShadows(ShadowS32* shadows, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        shadows[i].unknown = true;
}

void invalidateShadows(ShadowF64* shadows, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        shadows[i].unknown = true;
}
