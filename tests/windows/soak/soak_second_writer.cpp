#include "soak_second_writer.h"

namespace soakrun {

namespace {

constexpr std::uint32_t COMMAND_OFFSET = 0x9400;
// The gaps between two writes: a few passes' time, sometimes less than one.
constexpr std::uint32_t SHORTEST_GAP_MS = 2;
constexpr std::uint32_t LONGEST_GAP_MS = 40;

} // namespace

SoakSecondWriter::SoakSecondWriter(winetest::Sim& sim, std::uint32_t seed)
    : sim_(sim), random_(seed) {}

void SoakSecondWriter::lookUpFates() {
    for (std::uint32_t n : ledger_.unknownFates())
        ledger_.fate(n, sim_.commandWrite(n).fate);
}

void SoakSecondWriter::step(std::uint64_t nowMs) {
    lookUpFates();
    if (paused_ || nowMs < dueMs_) {
        return;
    }
    dueMs_ = nowMs +
             std::uniform_int_distribution<std::uint32_t>(SHORTEST_GAP_MS, LONGEST_GAP_MS)(random_);
    const std::int32_t command = next_;
    next_ = next_ == soak::SECOND_WRITER_LAST ? soak::SECOND_WRITER_FIRST : next_ + 1;
    if (!sim_.write<std::int16_t>(COMMAND_OFFSET, static_cast<std::int16_t>(command))) {
        return;
    }
    // This program is the stand-in's only hardware client: its write is the last logged.
    ledger_.wrote(command, sim_.commandWrites() - 1, faultOn_);
}

void SoakSecondWriter::settle(bool final) {
    lookUpFates();
    ledger_.settle(final);
}

} // namespace soakrun
