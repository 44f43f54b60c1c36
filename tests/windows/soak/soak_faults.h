// The faults of a soak run, one row each: what the driver does to the stand-in to make it,
// how long it lasts, what Velmora's window may and must show meanwhile, and what leeway it
// gives the hardware's action that was under way when it came (soak_check.h).
#pragma once

#include "simulator/soak/soak_check.h"

#include <cstdint>

namespace soakrun {

enum class FaultKind : std::uint8_t {
    FsuipcGone,      // the "UIPCMAIN" window destroyed, then made again; the offsets stay
    FsuipcSilent,    // FSUIPC handles no message for 5 s
    ReplyZero,       // FSUIPC answers every request with 0
    Scribbled,       // FSUIPC scribbles over each request it has served (fsuipc_scribble.h)
    AreasClosed,     // the aircraft lets go of both SDK areas, then makes them anew
    ReadyDropped,    // the aircraft's ready flag 0, then 1 again
    SimWindowGone,   // the "FS98MAIN" window destroyed, then made again
    FsuipcRestarted, // FSUIPC gone and back with every offset 0
};
inline constexpr std::uint32_t FAULT_KINDS = 8;

// Velmora's status lines, as bits of a set.
enum StatusLine : std::uint8_t {
    LINE_INTERFACE_OK = 1 << 0,
    LINE_FSUIPC_NOT_OK = 1 << 1,
    LINE_IFLY_SDK_NOT_OK = 1 << 2,
    LINE_IFLY_CDU_SDK_NOT_OK = 1 << 3,
    LINE_IFLY_NOT_OK = 1 << 4,
    LINE_OTHER = 1 << 7, // any line not listed above
};
// The bit of a status line's text ("Status : FSUIPC NOT OK"), LINE_OTHER for others.
std::uint8_t statusLineBit(const char* text);
inline constexpr const char* INTERFACE_OK_TEXT = "Status : INTERFACE OK";

struct FaultRow {
    FaultKind kind;
    const char* name;         // in the report
    std::uint32_t durationMs; // from its start to its end
    std::uint8_t mustShow;    // Velmora shows this line meanwhile (0: none: it stays connected)
    std::uint8_t mayShow;     // the lines it may show meanwhile, INTERFACE OK included
    // The hardware goes on meanwhile. It stops while FSUIPC itself is away or does not serve,
    // since its own link to FSUIPC is down too, until Velmora has connected again.
    bool hardwareGoesOn;
    // Leeway for an action under way, or made, between the fault's start and Velmora's first
    // pass after it.
    soak::Leeway command; // a command
    soak::Leeway encoder; // an encoder turn
    soak::Leeway direct;  // a direct value
};

// In the order a run brings them (the longest last, so that a short run sees each once).
const FaultRow& faultRow(std::uint32_t index);
const FaultRow& faultRow(FaultKind kind);

} // namespace soakrun
