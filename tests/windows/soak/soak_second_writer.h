// The soak run's second cockpit writer: another FSUIPC client that writes commands into
// 0x9400 at random gaps without waiting for -1, as most cockpit software does, beside the
// panel of soak_hardware.h. Its numbers are its own (soak::SECOND_WRITER_FIRST..LAST, taken in
// turn); what became of each is judged by soak::SecondWriterLedger from the stand-in's record
// of every write of 0x9400.
#pragma once

#include "wine_test_support.h"

#include "simulator/soak/soak_check.h"

#include <cstdint>
#include <random>

namespace soakrun {

class SoakSecondWriter {
  public:
    SoakSecondWriter(winetest::Sim& sim, std::uint32_t seed);

    // Writes the next command when its gap has passed and the writer is not paused; looks up
    // the fates the stand-in has given since.
    void step(std::uint64_t nowMs);
    void pause(bool on) { paused_ = on; }
    void faultCame() {
        faultOn_ = true;
        ledger_.faultCame();
    }
    void faultOver() { faultOn_ = false; }
    void received(std::int32_t command) { ledger_.received(command); }
    // Judges what is known; with `final`, everything.
    void settle(bool final);
    const soak::SecondWriterTally& tally() const { return ledger_.tally(); }

  private:
    void lookUpFates();

    winetest::Sim& sim_;
    soak::SecondWriterLedger ledger_;
    std::mt19937 random_;
    std::int32_t next_ = soak::SECOND_WRITER_FIRST;
    std::uint64_t dueMs_ = 0;
    bool paused_ = true;
    bool faultOn_ = false;
};

} // namespace soakrun
