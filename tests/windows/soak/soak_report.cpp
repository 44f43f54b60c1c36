// The one-screen report of a soak run.
#include "soak_run.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace soakrun {

namespace {

// Builds one piece of the report in a buffer of 512 bytes; vsnprintf cuts longer text at 511
// characters, so the joined repeats and the failures are added with + instead. The pattern alone
// decides how the arguments are read, which is why 64-bit counts are cast to unsigned long long
// for %llu.
std::string format(const char* pattern, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return text;
}

// The two memory sizes are bytes and are shown in MiB, so 1572864 gives "1.50 MiB"; the others are
// shown as whole numbers.
std::string resourceValue(soak::Resource resource, double value) {
    if (resource == soak::WORKING_SET || resource == soak::PRIVATE_BYTES) {
        return format("%.2f MiB", value / (1024.0 * 1024.0));
    }
    return format("%.0f", value);
}

// Takes its own copy, so sorting does not disturb the caller's list. An even number of values
// gives the mean of the middle two: 2, 4, 6 and 10 give (4 + 6) / 2 = 5. A kind of fault that
// never came has an empty list and shows 0.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

} // namespace

std::string SoakRun::report() const {
    const soak::CommandTally& tally = checker_.tally();
    const HardwareCounts& hw = hardware_.counts();
    // The length comes from the clock of the last resource sample, not from the options, so a run
    // that broke off shows how far it was sampled; with no sample it is 0.
    const double minutes = samples_.empty() ? 0.0 : samples_.back().seconds / 60.0;
    std::string r;
    r += format("Soak run, %s mode: %.1f min, seed %u, a fault every %u s: %s\n",
                offsetmap::planeName(options_.plane), minutes, options_.seed,
                options_.faultEverySeconds, failures_.empty() ? "PASSED" : "FAILED");
    // Exchanges that left the ring before collect() read them were never looked at, so with the
    // "some not classified" note the number of passes is a lower bound.
    r += format("passes %llu (exchanges served %u%s), aircraft changes %llu, checks %u "
                "(%u failed)\n",
                static_cast<unsigned long long>(passes_), exchangesServed_,
                unclassified_ != 0 ? ", some not classified" : "",
                static_cast<unsigned long long>(aircraft_.changes()), checks_, checksFailed_);
    r += format(
        "hardware: %llu commands written, %llu step turns (%llu detents), %llu value "
        "turns, %llu direct inputs\n",
        static_cast<unsigned long long>(hw.commands), static_cast<unsigned long long>(hw.stepTurns),
        static_cast<unsigned long long>(hw.detents), static_cast<unsigned long long>(hw.valueTurns),
        static_cast<unsigned long long>(hw.directWrites));
    r += format("commands received %llu: actions once as called for %llu; run again after a "
                "failed write-back %llu; taken by a fault %llu; command 0 after FSUIPC's offsets "
                "read 0 %llu; unexplained %llu\n",
                static_cast<unsigned long long>(checker_.receivedCount()),
                static_cast<unsigned long long>(tally.exactlyOnce),
                static_cast<unsigned long long>(tally.repeated),
                static_cast<unsigned long long>(tally.cut),
                static_cast<unsigned long long>(tally.tableZeroed),
                static_cast<unsigned long long>(tally.mismatches));
    const soak::SecondWriterTally& w2 = writer2_.tally();
    r += format(
        "second writer (0x9400 at %u..%u, gaps of 2 to 40 ms, never waiting for -1): "
        "%llu written, %llu reached the aircraft once; replaced before any read (two "
        "writes between two reads) %llu; taken by a fault %llu; never read by the end "
        "%llu; the first writer's commands it replaced %llu\n",
        static_cast<unsigned>(soak::SECOND_WRITER_FIRST),
        static_cast<unsigned>(soak::SECOND_WRITER_LAST),
        static_cast<unsigned long long>(w2.written), static_cast<unsigned long long>(w2.once),
        static_cast<unsigned long long>(w2.replaced),
        static_cast<unsigned long long>(w2.takenByFault),
        static_cast<unsigned long long>(w2.waiting), static_cast<unsigned long long>(hw.replaced));
    // Commands run twice are added over both writers, the same sum on which checkpoint() fails.
    r += format("commands lost that two writes between two reads do not explain: %llu (written "
                "over by a write-back %llu, lost after a read %llu); commands run twice: %llu "
                "(second writer %llu, first writer %llu)\n",
                static_cast<unsigned long long>(w2.unexplained()),
                static_cast<unsigned long long>(w2.writtenOver),
                static_cast<unsigned long long>(w2.lostAfterRead),
                static_cast<unsigned long long>(w2.runTwice + tally.repeated),
                static_cast<unsigned long long>(w2.runTwice),
                static_cast<unsigned long long>(tally.repeated));
    std::string repeats;
    for (const soak::Exception& e : tally.exceptions) {
        // Fault numbers start at 1, so fault 3 is faults_[2]. The range is tested before the
        // subtraction because 0 - 1 would wrap to a huge index; a number without a record shows
        // "?" and 0 s.
        const FaultRecord* f =
            e.fault >= 1 && e.fault <= faults_.size() ? &faults_[e.fault - 1] : nullptr;
        repeats += format("%s%d (fault %u, %s, at %.0f s)", repeats.empty() ? "" : "; ", e.command,
                          e.fault, f != nullptr ? faultRow(f->kind).name : "?",
                          f != nullptr ? f->startSeconds : 0.0);
    }
    if (!repeats.empty()) {
        // Cut at 300 characters, possibly inside an entry, so that many repeats cannot fill the
        // screen.
        r += "  run again: " + repeats.substr(0, 300) + "\n";
    }
    r += "faults survived                     times  recovered   recovery worst  median\n";
    for (std::uint32_t i = 0; i < FAULT_KINDS; ++i) {
        const FaultRow& row = faultRow(i);
        std::vector<double> times;
        std::uint32_t count = 0;
        std::uint32_t good = 0;
        for (const FaultRecord& f : faults_) {
            if (f.kind == row.kind) {
                ++count;
                good += f.recovered ? 1 : 0;
                // A fault without recovery adds its time too, so the worst and the median then
                // include waits that ran into their limits.
                times.push_back(f.recoverySeconds);
            }
        }
        // max_element gives end() for an empty list, which must not be dereferenced.
        const double worst = times.empty() ? 0.0 : *std::max_element(times.begin(), times.end());
        r += format("  %-33s %5u  %9u   %12.2f s %6.2f s\n", row.name, count, good, worst,
                    median(times));
    }
    r += format("  (recovery: from the fault's end until a new command went through; %u "
                "requests were scribbled over)\n",
                scribbled_);
    r += "Velmora.exe        first         baseline      end           last          verdict\n";
    for (std::uint32_t i = 0; i < soak::RESOURCE_COUNT; ++i) {
        const auto resource = static_cast<soak::Resource>(i);
        const soak::Growth g = soak::growth(samples_, resource);
        const bool gui = resource == soak::GDI_OBJECTS || resource == soak::USER_OBJECTS;
        // Whether it was measured is asked first, so an unmeasured resource is never called flat
        // or grown. A missing GDI or USER count is put down to Wine.
        const char* verdict = !g.measured ? (gui ? "not counted by Wine" : "not measured")
                              : g.grew    ? "GREW"
                                          : "flat";
        r += format("  %-15s  %-12s  %-12s  %-12s  %-12s  %s\n", soak::resourceName(resource),
                    resourceValue(resource, g.first).c_str(),
                    resourceValue(resource, g.baseline).c_str(),
                    resourceValue(resource, g.end).c_str(), resourceValue(resource, g.last).c_str(),
                    verdict);
    }
    // The 2 s is fixed text and must follow SAMPLE_EVERY_MS in soak_run.cpp.
    r += format("  (%zu samples, every 2 s; baseline: the largest in the window after the "
                "first, end: the largest in the last; window 60 s or a quarter of the run)\n",
                samples_.size());
    r += format("closed by WM_CLOSE: %s\n", closedCleanly_ ? "exit code 0" : "NOT CLEANLY");
    // Shows the first five failures, each cut to 240 characters; with 7 failures the line below
    // adds "... and 2 more failures".
    for (std::size_t i = 0; i < failures_.size() && i < 5; ++i) {
        r += "FAILED " + failures_[i].substr(0, 240) + "\n";
    }
    if (failures_.size() > 5) {
        r += format("... and %zu more failures\n", failures_.size() - 5);
    }
    return r;
}

} // namespace soakrun
