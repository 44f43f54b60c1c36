#include "soak_faults.h"

#include <cstring>
#include <iterator>

namespace soakrun {

namespace {

using soak::Leeway;

constexpr std::uint8_t OK = LINE_INTERFACE_OK;
constexpr std::uint8_t FSUIPC = LINE_FSUIPC_NOT_OK;
constexpr std::uint8_t AIRCRAFT =
    LINE_IFLY_SDK_NOT_OK | LINE_IFLY_CDU_SDK_NOT_OK | LINE_IFLY_NOT_OK;

// FSUIPC not answering is noticed when the stalled exchange fails, normally when the hang
// ends; but when that exchange was a 747 write-back (whose failure does not end the
// connection), or a retry of it was sent just after the hang, the connection goes on without
// a word. A failed exchange may be the write-back of a command that ran: it may run again
// after the reconnect. A connection that ends drops the detents turned meanwhile (they count only
// as movement), but keeps the positions of the direct inputs, which are posted when they differ. A
// missing simulator window takes what was sent to it, and a restarted FSUIPC whatever its offsets
// held.
// clang-format off
constexpr FaultRow FAULTS[] = {
    {FaultKind::FsuipcGone,      "FSUIPC window gone and back",      3000, FSUIPC,           OK | FSUIPC,           false, Leeway::Repeat, Leeway::Cut,  Leeway::None},
    {FaultKind::Scribbled,       "buffer scribbled after exchanges", 3000, 0,                0,                     true,  Leeway::None,   Leeway::None, Leeway::None},
    {FaultKind::ReplyZero,       "FSUIPC answering 0",               2000, FSUIPC,           OK | FSUIPC,           false, Leeway::Repeat, Leeway::Cut,  Leeway::None},
    {FaultKind::SimWindowGone,   "simulator window gone and back",   3000, 0,                0,                     true,  Leeway::Cut,    Leeway::Cut,  Leeway::Cut},
    {FaultKind::ReadyDropped,    "ready flag dropped and back",      2000, LINE_IFLY_NOT_OK, OK | LINE_IFLY_NOT_OK, true,  Leeway::None,   Leeway::Cut,  Leeway::None},
    {FaultKind::FsuipcRestarted, "FSUIPC restarted, offsets zeroed", 2000, FSUIPC,           OK | FSUIPC,           false, Leeway::Cut,    Leeway::Cut,  Leeway::Cut},
    {FaultKind::AreasClosed,     "aircraft areas closed, reopened",  3000, LINE_IFLY_NOT_OK, OK | AIRCRAFT,         true,  Leeway::None,   Leeway::Cut,  Leeway::None},
    {FaultKind::FsuipcSilent,    "FSUIPC not answering for 5 s",     5000, 0,                OK | FSUIPC,           false, Leeway::Repeat, Leeway::Cut,  Leeway::None},
};
// clang-format on
static_assert(std::size(FAULTS) == FAULT_KINDS, "one row per kind of fault");

constexpr bool eachKindOnce() {
    for (std::uint32_t k = 0; k < FAULT_KINDS; ++k) {
        std::uint32_t rows = 0;
        for (const FaultRow& row : FAULTS) {
            rows += static_cast<std::uint32_t>(row.kind) == k ? 1 : 0;
        }
        if (rows != 1) return false;
    }
    return true;
}
static_assert(eachKindOnce(), "every kind of fault has exactly one row");

constexpr bool mustShowIsAllowed() {
    for (const FaultRow& row : FAULTS) {
        if ((row.mustShow & ~row.mayShow) != 0) return false;
        if (row.mustShow != 0 && (row.mayShow & OK) == 0) return false;
    }
    return true;
}
static_assert(mustShowIsAllowed(),
              "a fault that must show a line may show it, and then reconnects (INTERFACE OK)");

struct LineText {
    const char* text;
    std::uint8_t bit;
};
constexpr LineText LINES[] = {
    {INTERFACE_OK_TEXT, LINE_INTERFACE_OK},
    {"Status : FSUIPC NOT OK", LINE_FSUIPC_NOT_OK},
    {"Status : IFLY SDK NOT OK", LINE_IFLY_SDK_NOT_OK},
    {"Status : IFLY CDU SDK NOT OK", LINE_IFLY_CDU_SDK_NOT_OK},
    {"Status : IFLY NOT OK", LINE_IFLY_NOT_OK},
};

} // namespace

std::uint8_t statusLineBit(const char* text) {
    for (const LineText& line : LINES) {
        if (std::strcmp(line.text, text) == 0) return line.bit;
    }
    return LINE_OTHER;
}

const FaultRow& faultRow(std::uint32_t index) {
    return FAULTS[index % FAULT_KINDS];
}

const FaultRow& faultRow(FaultKind kind) {
    for (const FaultRow& row : FAULTS) {
        if (row.kind == kind) return row;
    }
    return FAULTS[0];
}

} // namespace soakrun
