// Velmora.exe as the soak run watches it from outside: started in a folder of its own for
// the plane, its window's status bar and log read through WM_GETTEXT, the status lines of its
// log file, and its process's memory, handles and GDI/USER objects.
#pragma once

#include "connectors/velmora_run.h"

#include "simulator/offset_map/expected_map.h"
#include "simulator/soak/soak_check.h"

#include <cstdint>
#include <string>
#include <vector>

namespace soakrun {

class SoakProgram {
  public:
    ~SoakProgram();

    // Starts it, closes the 747 notice and waits for its window; false (and `why`) when that
    // failed.
    bool start(offsetmap::Plane plane, std::string& why);

    bool alive() const { return run_.running(); }
    std::string statusBar() const { return run_.statusBar(); }
    // The last line of the window's log ("" when there is none).
    std::string lastWindowLine() const;

    // The status lines ("Status : ...") that its log file holds from byte `from` on; `from`
    // moves to the end of what was read.
    std::vector<std::string> statusLinesFrom(std::size_t& from) const;
    std::size_t logSize() const;

    // Its resources now; `seconds` is the run's clock.
    soak::ResourceSample sample(double seconds);
    // The values GetGuiResources gave were all 0 with an error: the system does not count them.
    bool guiCounted() const { return guiCounted_; }

    // Closes it as its close box does: true when it ended with exit code 0 within 10 s.
    bool close();

  private:
    e2e::VelmoraRun run_;
    void* process_ = nullptr; // HANDLE for the queries
    bool guiCounted_ = false;
};

} // namespace soakrun
