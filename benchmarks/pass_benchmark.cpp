// What a connector pass costs beside the copy of the aircraft's areas that every pass makes.
//
// copy737 / copy747      the bare copy of the mode's two areas into the snapshots, from
//                        sources in the caches, as the copy of every pass finds them here
// pass737/idle, /busy    one whole pass as the connection loop runs it: snapshot copy, the
// pass747/idle, /busy    writers, the command step with its exchange, the inputs. Idle:
//                        nothing changes. Busy: every field, every input and the command
//                        offset change on every pass, so the whole map is written and a
//                        command is sent each time.
// transport737/idle/1 .. only the window messages of such a pass and the stand-in serving
//                        them, one benchmark per exchange of the pass (a busy pass makes two):
//                        the part of a pass that is FSUIPC's, not the program's.
// exchange737/reads      the exchange of an idle 737 pass on its own: its 23 reads queued,
//                        carried out by the stand-in, and copied to their destinations.
// step737/...            each step of an idle 737 pass on its own.
// .../cold               the same, the areas read from a pool of copies larger than this
//                        core's L1 and L2, as a pass finds them when another process has
//                        just written them (busy: the copies alternate between the two
//                        versions of the areas).
//
// FSUIPC is open and every record is really queued and walked, but the peer is a quiet
// stand-in (benchmarks/pass_rig.h), so the exchange costs next to nothing. At the end the run
// prints each pass's cost without its exchanges as a multiple of the bare copy, for every
// mode, scene and cache state, then the whole passes (median of repetitions when there are
// any). Build with -DCMAKE_BUILD_TYPE=Release and without sanitizers for numbers that mean
// something; scripts/perf runs it so.
#include "benchmarks/pass_rig.h"
#include "connector737/command737.h"
#include "connector737/displays737.h"
#include "connector737/indicators737.h"
#include "connector737/inputs737.h"
#include "connector737/state737.h"
#include "connector737/values737.h"
#include "connector747/connector747.h"
#include "connector747/state747.h"
#include "links/fsuipc_client.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using passrig::PassRig;
using passrig::Plane;

// The areas as another process has just written them, out of this core's own caches:
// copies in a pool larger than its L1 and L2, one copy per iteration. With two versions the
// copies alternate between the rig's versions 0 and 1 of the areas.
class ColdSources {
  public:
    ColdSources(const PassRig& rig, int versions)
        : sdkSize_(rig.mode.sdkArea.mappedSize), sdk2Size_(rig.mode.sdk2Area.mappedSize),
          count_(POOL_BYTES / (sdkSize_ + sdk2Size_) / versions * versions),
          bytes_(count_ * (sdkSize_ + sdk2Size_)) {
        for (std::size_t i = 0; i < count_; ++i) {
            const int version = static_cast<int>(i % static_cast<std::size_t>(versions));
            std::memcpy(sdk(i), rig.sdkSource(version), sdkSize_);
            std::memcpy(sdk2(i), rig.sdk2Source(version), sdk2Size_);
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
        ColdSources sources(rig, 1);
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
    std::optional<ColdSources> sources;
    if (cold) sources.emplace(rig, busy ? 2 : 1);
    std::size_t next = 0;
    // The scene of the next pass: cold, the views move on to the next copy of the pool.
    const auto setScene = [&] {
        if (!sources) {
            rig.prepare(busy);
            return;
        }
        rig.pointViewsAt(sources->sdk(next), sources->sdk2(next));
        next = next + 1 == sources->count() ? 0 : next + 1;
        if (busy) rig.moveHardware();
    };
    for (auto _ : state) {
        setScene();
        rig.pass();
        // The fake OS records every command it delivers; the list must not grow for ever.
        if (busy) PassRig::forgetCommands();
    }
    // One more pass, counted, to show what each pass of the run carried.
    rig.peer.startCounting();
    setScene();
    rig.pass();
    if (sources) rig.pointViewsAt(rig.sdkSource(), rig.sdk2Source()); // the pool goes now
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

// One exchange of a pass without the client's work around it: the window message to the
// stand-in and its serving of the request, left in the buffer as the pass sent it.
void transport(benchmark::State& state, Plane plane, bool busy, std::size_t exchange) {
    PassRig rig(plane);
    if (!rig.connected()) {
        state.SkipWithError("the rig did not connect");
        return;
    }
    const std::vector<std::vector<std::uint8_t>> requests = rig.requestsOfPass(busy);
    if (exchange >= requests.size()) {
        state.SkipWithError("the pass makes fewer exchanges");
        return;
    }
    std::memcpy(fsuipcClient.bufferStart, requests[exchange].data(), requests[exchange].size());
    os::LResult reply = 0;
    std::uint32_t lastError = 0;
    for (auto _ : state) {
        os::sendMessageTimeout(fsuipcClient.fsuipcWindow, fsuipcClient.ipcMessage,
                               os::WParam{fsuipcClient.bufferAtom}, 0, EXCHANGE_TIMEOUT_MS, reply,
                               lastError);
    }
    if (reply != 1) state.SkipWithError("the stand-in did not serve the request");
}

std::string copyName(const char* mode, bool cold) {
    return std::string("copy") + mode + (cold ? "/cold" : "");
}

// The names of the benchmarks of one mode and scene.
struct Scene {
    const char* mode;  // "737"
    const char* scene; // "idle"
    Plane plane;
    bool busy;
    std::string pass(bool cold) const {
        return std::string("pass") + mode + "/" + scene + (cold ? "/cold" : "");
    }
    std::string transport(std::size_t exchange) const {
        return std::string("transport") + mode + "/" + scene + "/" + std::to_string(exchange + 1);
    }
};
struct Mode {
    const char* name;
    Plane plane;
};
const Mode MODES[] = {{"737", Plane::B737}, {"747", Plane::B747}};
const Scene SCENES[] = {
    {"737", "idle", Plane::B737, false},
    {"737", "busy", Plane::B737, true},
    {"747", "idle", Plane::B747, false},
    {"747", "busy", Plane::B747, true},
};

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
        out << "\nCost of a pass without its exchanges, as a multiple of the bare copy of its two"
               " areas\n(CPU time per iteration; the exchanges, replayed on their own, taken"
               " off):\n";
        row(out, "", "caches hot", "caches cold", "");
        for (const Scene& scene : SCENES) {
            const double exchanges = transportOf(scene);
            const bool idle737 = std::string(scene.mode) == "737" && !scene.busy;
            row(
                out, scene, [&](bool cold) { return nanoseconds(scene.pass(cold)) - exchanges; },
                exchanges >= 0, idle737 ? "target: at most 4 (hot)" : "");
        }
        out << "The whole pass, its exchanges with the quiet stand-in included:\n";
        for (const Scene& scene : SCENES)
            row(
                out, scene, [&](bool cold) { return nanoseconds(scene.pass(cold)); }, true, "");
        out.flush();
    }

  private:
    bool has(const std::string& name) const { return nanoseconds_.count(name) != 0; }
    double nanoseconds(const std::string& name) const {
        const auto found = nanoseconds_.find(name);
        return found == nanoseconds_.end() ? -1.0 : found->second;
    }
    // The time of all exchanges of a pass of the scene, -1 when none was measured.
    double transportOf(const Scene& scene) const {
        double total = 0;
        std::size_t exchange = 0;
        for (; has(scene.transport(exchange)); ++exchange)
            total += nanoseconds(scene.transport(exchange));
        return exchange == 0 ? -1.0 : total;
    }
    static void row(std::ostream& out, const char* label, const char* hot, const char* cold,
                    const char* note) {
        char line[160];
        std::snprintf(line, sizeof line, "  %-10s %12s %12s   %s\n", label, hot, cold, note);
        out << line;
    }
    // One mode and scene: `pass(cold)` over the copy, in both cache states.
    template <typename Pass>
    void row(std::ostream& out, const Scene& scene, Pass pass, bool measured,
             const char* note) const {
        char cells[2][32];
        for (int cold = 0; cold < 2; ++cold) {
            const double base = nanoseconds(copyName(scene.mode, cold != 0));
            const double time = pass(cold != 0);
            const bool known = measured && has(scene.pass(cold != 0)) && base > 0 && time >= 0;
            if (known)
                std::snprintf(cells[cold], sizeof cells[cold], "%.2f x", time / base);
            else
                std::snprintf(cells[cold], sizeof cells[cold], "-");
        }
        char label[32];
        std::snprintf(label, sizeof label, "%s %s", scene.mode, scene.scene);
        row(out, label, cells[0], cells[1], note);
    }
    std::map<std::string, double> nanoseconds_;
    std::map<std::string, bool> medians_;
};

} // namespace

int main(int argc, char** argv) {
    // Per mode: the copies and the passes in both cache states, the exchanges of each pass.
    for (const Mode& mode : MODES) {
        for (bool cold : {false, true}) {
            benchmark::RegisterBenchmark(copyName(mode.name, cold).c_str(), copyAreas, mode.plane,
                                         cold);
            for (const Scene& scene : SCENES) {
                if (scene.plane != mode.plane) continue;
                benchmark::RegisterBenchmark(scene.pass(cold).c_str(), runPasses, scene.plane,
                                             scene.busy, cold);
            }
        }
        for (const Scene& scene : SCENES) {
            if (scene.plane != mode.plane) continue;
            // How many exchanges a pass of the scene makes, found by running one.
            const std::size_t count = PassRig(scene.plane).requestsOfPass(scene.busy).size();
            for (std::size_t exchange = 0; exchange < count; ++exchange) {
                benchmark::RegisterBenchmark(scene.transport(exchange).c_str(), transport,
                                             scene.plane, scene.busy, exchange);
            }
        }
        if (mode.plane != Plane::B737) continue;
        benchmark::RegisterBenchmark("exchange737/reads", exchangeReads737);
        benchmark::RegisterBenchmark("step737/decodeDisplays737", step737, decodeDisplays737);
        benchmark::RegisterBenchmark("step737/packIndicators737", step737, packIndicators737);
        benchmark::RegisterBenchmark("step737/publishDisplays737", step737, publishDisplays737);
        benchmark::RegisterBenchmark("step737/publishIndicators737", step737, publishIndicators737);
        benchmark::RegisterBenchmark("step737/publishValues737", step737, publishValues737);
        benchmark::RegisterBenchmark(
            "step737/dispatchCommand737", step737, +[] { dispatchCommand737(); });
        benchmark::RegisterBenchmark("step737/forwardInputs737", step737, forwardInputs737);
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
