// The stand-in's FSUIPC: a 64 KiB offset table served through the request-buffer protocol
// to clients that send the registered message "FsasmLib:IPC" to the "UIPCMAIN" window.
//
// The window lives on a thread of its own, so that a hung FSUIPC (FsuipcMode::NoAnswer)
// leaves the control window and the aircraft responsive. The table is guarded by a lock:
// exchanges and the control requests below never interleave.
#pragma once

#include "simulator/standin/sim_protocol.h"

#include <cstdint>

namespace sim {

// Starts the thread and creates the window; false when either failed. `state` receives the
// counters and the exchange log; `version` and `signature` are what reads of 0x3304 and
// 0x3308 give from the first exchange on.
bool startFsuipc(SimState* state, std::uint32_t version, std::uint32_t signature);
// Destroys the window and ends the thread.
void stopFsuipc();

// Returns once the mode is in force (the window gone or back, a hang's waiting requests
// answered).
void setFsuipcMode(FsuipcMode mode);
void setOwnWords(std::uint32_t version, std::uint32_t signature);
// While on, every request is scribbled over after it was served (fsuipc_scribble.h).
void setScribble(bool on);

// The table as a hardware client sees it: reads of 0x3304..0x330B give FSUIPC's own words,
// writes there are ignored. False (and nothing done) when the range leaves the table.
bool writeOffsets(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t size);
bool readOffsets(std::uint32_t offset, std::uint8_t* bytes, std::uint32_t size);

// Once, when FSUIPC next serves a request that writes 0x9400: these bytes are written at
// `offset` before the request's records are carried out, as by a second client whose
// request FSUIPC served just before. False when the range leaves the table or is too long.
bool writeAtNextWriteBack(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t size);

// Forget the exchange log and its counters.
void clearExchangeLog();

} // namespace sim
