// The stand-in's aircraft: the four iFly SDK areas, created and closed at will, and the
// simulator's main window of class "FS98MAIN", which logs the commands it receives (the
// posted "iFly737NG_MSG_SDK" message and WM_COPYDATA with the "iFly744_MSG_GAU" word).
//
// Everything here runs on the stand-in's main thread.
#pragma once

#include "simulator/standin/sim_protocol.h"

#include <cstdint>

namespace sim {

struct AreaInfo {
    const char* name;
    std::uint32_t size; // bytes mapped
};
// Indexed by SimArea.
const AreaInfo& areaInfo(std::uint32_t area);

// Registers the command messages and creates the "FS98MAIN" window; false when it failed.
bool startAircraft(SimState* state);
// Closes every area and destroys the window; harmless when startAircraft never ran or failed.
void stopAircraft();

// Creates the area zeroed (true when it is open afterwards; already open is fine).
bool openArea(std::uint32_t area);
// The stand-in lets go of the area. A client that still holds it keeps it alive, as on
// Windows; its name disappears once the last handle is closed.
bool closeArea(std::uint32_t area);
// The writable bytes of an open area, null while closed.
std::uint8_t* areaBytes(std::uint32_t area);
// Copies bytes into an open area; false when it is closed or the range leaves it.
bool setField(std::uint32_t area, std::uint32_t offset, const std::uint8_t* bytes,
              std::uint32_t size);

// The "FS98MAIN" window exists (true) or is destroyed (false).
bool setSimWindow(bool present);

void clearCommandLog();

} // namespace sim
