// What the monitor costs a pass: a whole busy pass (every value, input and the command
// changing) and an idle one, with the monitor closed and open. Open, the window's side takes
// the feed's records every 64 passes, about as a 10 Hz timer does at the passes' rate under
// Wine, so the ring sees both room and, in busy runs, a full ring that drops.
//
//   monitor737/busy/closed  monitor737/busy/open  ... idle, and the same for the 747.
#include "benchmarks/pass_rig.h"
#include "connector/monitor_feed.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using passrig::PassRig;
using passrig::Plane;

void passWithMonitor(benchmark::State& state, Plane plane, bool busy, bool open) {
    resetMonitorFeed();
    PassRig rig(plane);
    if (!rig.connected()) {
        state.SkipWithError("the rig did not connect");
        return;
    }
    if (open) monitorOpenFeed();
    std::uint32_t passes = 0, taken = 0;
    MonitorRecord record;
    for (auto _ : state) {
        rig.prepare(busy);
        rig.pass();
        if (busy) PassRig::forgetCommands();
        if (open && ++passes % 64 == 0)
            while (monitorTake(record))
                ++taken;
    }
    state.counters["records_per_pass"] =
        benchmark::Counter(static_cast<double>(taken + monitorWaiting()) /
                           static_cast<double>(passes == 0 ? 1 : passes));
    state.counters["dropped"] = static_cast<double>(monitorFeed.dropped.load());
    resetMonitorFeed();
}

const int registered = [] {
    struct Mode {
        const char* name;
        Plane plane;
    };
    for (const Mode& mode : {Mode{"737", Plane::B737}, Mode{"747", Plane::B747}})
        for (const bool busy : {false, true})
            for (const bool open : {false, true}) {
                const std::string name = std::string("monitor") + mode.name +
                                         (busy ? "/busy" : "/idle") + (open ? "/open" : "/closed");
                benchmark::RegisterBenchmark(name.c_str(), passWithMonitor, mode.plane, busy, open);
            }
    return 0;
}();

} // namespace
