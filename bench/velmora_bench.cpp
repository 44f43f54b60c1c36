// What a connector pass costs beside the copy of the aircraft's areas that every pass makes.
//
// copy737 / copy747      the bare copy of the mode's two areas into the snapshots, from
//                        sources in the caches, as the copy of every pass finds them here
// pass737/idle, /busy    one whole pass as the connection loop runs it: snapshot copy, the
// pass747/idle, /busy    writers, the command step with its exchange, the inputs. Idle:
//                        nothing changes. Busy: every field, every input and the command
//                        offset change on every pass, so the whole map is written and a
//                        command is sent each time.
// exchange737/reads      the exchange of an idle 737 pass on its own: its 23 reads queued,
//                        carried out by the stand-in, and copied to their destinations.
// exchange737/transport  only the window message of that exchange and the stand-in serving
//                        it: the part of a pass that is FSUIPC's, not the program's.
// step737/...            each step of an idle 737 pass on its own.
// .../cold               the same, the areas read from a pool of copies larger than this
//                        core's L1 and L2, as a pass finds them when another process has
//                        just written them.
//
// FSUIPC is open and every record is really queued and walked, but the peer is a quiet
// stand-in (bench/pass_rig.h), so the exchange costs next to nothing. At the end the run
// prints each pass's cost as a multiple of the bare copy (median of repetitions when there
// are any). Build with -DCMAKE_BUILD_TYPE=Release and without sanitizers for numbers that
// mean something.
#include "bench/pass_rig.h"
#include "connector737/command737.h"
#include "connector737/displays737.h"
#include "connector737/indicators737.h"
#include "connector737/inputs737.h"
#include "connector737/snapshots737.h"
#include "connector737/values737.h"
#include "connector747/connector747.h"
#include "connector747/snapshots747.h"
#include "links/fsuipc_client.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using passrig::PassRig;
using passrig::Plane;

// The areas as another process has just written them, out of this core's own caches:
// identical copies in a pool larger than its L1 and L2, one copy per iteration.
class ColdSources {
  public:
    explicit ColdSources(const PassRig& rig)
        : sdkSize_(rig.mode.sdkArea.mappedSize), sdk2Size_(rig.mode.sdk2Area.mappedSize),
          count_(POOL_BYTES / (sdkSize_ + sdk2Size_)), bytes_(count_ * (sdkSize_ + sdk2Size_)) {
        for (std::size_t i = 0; i < count_; ++i) {
            std::memcpy(sdk(i), rig.sdkSource(), sdkSize_);
            std::memcpy(sdk2(i), rig.sdk2Source(), sdk2Size_);
        }
    }
    std::size_t count() const { return count_; }
    std::uint8_t* sdk(std::size_t i) { return bytes_.data() + i * (sdkSize_ + sdk2Size_); }
    std::uint8_t* sdk2(std::size_t i) { return sdk(i) + sdkSize_; }

  private:
    static constexpr std::size_t POOL_BYTES = std::size_t{64} << 20;
    std::size_t sdkSize_;
    std::size_t sdk2Size_;
    std::size_t count_;
    std::vector<std::uint8_t> bytes_;
};

void copyAreas(benchmark::State& state, Plane plane, bool cold) {
    PassRig rig(plane);
    if (!rig.connected()) {
        state.SkipWithError("the rig did not connect");
        return;
    }
    std::uint8_t* sdk = plane == Plane::B737 ? sdk737Snapshot.bytes : sdk747Snapshot.bytes;
    std::uint8_t* sdk2 = plane == Plane::B737 ? sdk737Snapshot2.bytes : sdk747Snapshot2.bytes;
    const std::uint32_t sdkSize = rig.mode.sdkArea.copiedSize;
    const std::uint32_t sdk2Size = rig.mode.sdk2Area.copiedSize;
    if (cold) {
        ColdSources sources(rig);
        std::size_t next = 0;
        for (auto _ : state) {
            std::memcpy(sdk2, sources.sdk2(next), sdk2Size);
            std::memcpy(sdk, sources.sdk(next), sdkSize);
            benchmark::ClobberMemory();
            next = next + 1 == sources.count() ? 0 : next + 1;
        }
    } else {
        for (auto _ : state) {
            std::memcpy(sdk2, rig.sdk2Source(), sdk2Size);
            std::memcpy(sdk, rig.sdkSource(), sdkSize);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (sdkSize + sdk2Size));
}

void runPasses(benchmark::State& state, Plane plane, bool busy, bool cold) {
    PassRig rig(plane);
    if (!rig.connected()) {
        state.SkipWithError("the rig did not connect");
        return;
    }
    if (cold) {
        // Idle only: every copy in the pool holds the same bytes.
        ColdSources sources(rig);
        std::size_t next = 0;
        for (auto _ : state) {
            rig.pointViewsAt(sources.sdk(next), sources.sdk2(next));
            rig.pass();
            next = next + 1 == sources.count() ? 0 : next + 1;
        }
        rig.pointViewsAt(rig.sdkSource(), rig.sdk2Source()); // the pool goes now
    } else {
        for (auto _ : state) {
            rig.prepare(busy);
            rig.pass();
            // The fake OS records every command it delivers; the list must not grow for ever.
            PassRig::forgetCommands();
        }
    }
    // One more pass, counted, to show what each pass of the run carried.
    rig.peer.startCounting();
    rig.prepare(busy);
    rig.pass();
    if (!rig.connected()) {
        state.SkipWithError("a pass ended the connection");
        return;
    }
    state.counters["exchanges"] = rig.peer.exchanges;
    state.counters["request_bytes"] = rig.peer.firstRequestBytes;
    state.counters["commands"] = static_cast<double>(PassRig::commandsSeen());
    PassRig::forgetCommands();
}

// One step of an idle 737 pass on its own, on the snapshots of the pass before, so that the
// ratios can be traced to their steps.
void step737(benchmark::State& state, void (*step)()) {
    PassRig rig(Plane::B737);
    if (!rig.connected()) {
        state.SkipWithError("the rig did not connect");
        return;
    }
    for (auto _ : state) {
        step();
        benchmark::ClobberMemory();
    }
    // A step that queues records leaves them for the next exchange; none may be pending.
    if (fsuipcClient.bytesUsed() != 0) state.SkipWithError("the step left records queued");
}

// The 23 reads of a 737 pass, as its command step queues them: the command offset, then
// the inputs.
void queueReads737(std::uint32_t& result) {
    queueCommandRead(command737.command, result);
    queueInputReads737(result);
}

void exchangeReads737(benchmark::State& state) {
    PassRig rig(Plane::B737);
    if (!rig.connected()) {
        state.SkipWithError("the rig did not connect");
        return;
    }
    std::uint32_t result = 0;
    for (auto _ : state) {
        queueReads737(result);
        fsuipcClient.process(result);
        benchmark::DoNotOptimize(inputs737.values);
    }
    if (result != IPC_OK) state.SkipWithError("the exchange failed");
}

// The exchange alone, without the client's work around it: the window message to the
// stand-in and its serving of an idle pass's request (left in the buffer by one exchange).
void exchangeTransport737(benchmark::State& state) {
    PassRig rig(Plane::B737);
    if (!rig.connected()) {
        state.SkipWithError("the rig did not connect");
        return;
    }
    std::uint32_t result = 0;
    queueReads737(result);
    fsuipcClient.process(result);
    os::LResult reply = 0;
    std::uint32_t lastError = 0;
    for (auto _ : state) {
        os::sendMessageTimeout(fsuipcClient.fsuipcWindow, fsuipcClient.ipcMessage,
                               os::WParam{fsuipcClient.bufferAtom}, 0, EXCHANGE_TIMEOUT_MS, reply,
                               lastError);
    }
    if (reply != 1) state.SkipWithError("the stand-in did not serve the request");
}

// The console output as usual, then the ratios of the runs that it saw.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration;
            if (!median && !single) continue;
            const std::string name = run.run_name.function_name;
            // A median, once seen, stands for its repetitions.
            if (single && medians_.count(name) != 0) continue;
            if (median) medians_[name] = true;
            nanoseconds_[name] =
                run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        out << "\nCost of a pass as a multiple of the bare copy of its two areas"
               " (CPU time per iteration):\n";
        ratio(out, "pass737/idle", nanoseconds("pass737/idle"), "copy737", "");
        ratio(out, "pass737/busy", nanoseconds("pass737/busy"), "copy737", "");
        if (has("pass737/idle") && has("exchange737/transport")) {
            ratio(out, "pass737/idle less its exchange",
                  nanoseconds("pass737/idle") - nanoseconds("exchange737/transport"), "copy737",
                  "target: at most 4");
        }
        ratio(out, "pass747/idle", nanoseconds("pass747/idle"), "copy747", "");
        ratio(out, "pass747/busy", nanoseconds("pass747/busy"), "copy747", "");
        out << "With the areas out of the caches, as another process has just written them:\n";
        ratio(out, "pass737/idle/cold", nanoseconds("pass737/idle/cold"), "copy737/cold", "");
        ratio(out, "pass747/idle/cold", nanoseconds("pass747/idle/cold"), "copy747/cold", "");
        out.flush();
    }

  private:
    bool has(const std::string& name) const { return nanoseconds_.count(name) != 0; }
    double nanoseconds(const std::string& name) const {
        const auto found = nanoseconds_.find(name);
        return found == nanoseconds_.end() ? -1.0 : found->second;
    }
    void ratio(std::ostream& out, const char* label, double pass, const std::string& copy,
               const char* note) const {
        const double base = nanoseconds(copy);
        if (pass < 0 || base <= 0) return;
        char line[160];
        std::snprintf(line, sizeof line, "  %-32s %6.2f x %s%s%s\n", label, pass / base,
                      copy.c_str(), *note != '\0' ? "   " : "", note);
        out << line;
    }
    std::map<std::string, double> nanoseconds_;
    std::map<std::string, bool> medians_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("copy737", copyAreas, Plane::B737, false);
    benchmark::RegisterBenchmark("pass737/idle", runPasses, Plane::B737, false, false);
    benchmark::RegisterBenchmark("pass737/busy", runPasses, Plane::B737, true, false);
    benchmark::RegisterBenchmark("copy737/cold", copyAreas, Plane::B737, true);
    benchmark::RegisterBenchmark("pass737/idle/cold", runPasses, Plane::B737, false, true);
    benchmark::RegisterBenchmark("exchange737/reads", exchangeReads737);
    benchmark::RegisterBenchmark("exchange737/transport", exchangeTransport737);
    benchmark::RegisterBenchmark("step737/decodeDisplays737", step737, decodeDisplays737);
    benchmark::RegisterBenchmark("step737/packIndicators737", step737, packIndicators737);
    benchmark::RegisterBenchmark("step737/publishDisplays737", step737, publishDisplays737);
    benchmark::RegisterBenchmark("step737/publishIndicators737", step737, publishIndicators737);
    benchmark::RegisterBenchmark("step737/publishValues737", step737, publishValues737);
    benchmark::RegisterBenchmark("step737/dispatchCommand737", step737, dispatchCommand737);
    benchmark::RegisterBenchmark("step737/forwardInputs737", step737, forwardInputs737);
    benchmark::RegisterBenchmark("copy747", copyAreas, Plane::B747, false);
    benchmark::RegisterBenchmark("pass747/idle", runPasses, Plane::B747, false, false);
    benchmark::RegisterBenchmark("pass747/busy", runPasses, Plane::B747, true, false);
    benchmark::RegisterBenchmark("copy747/cold", copyAreas, Plane::B747, true);
    benchmark::RegisterBenchmark("pass747/idle/cold", runPasses, Plane::B747, false, true);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
