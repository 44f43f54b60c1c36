// `VelmoraBench.exe --bare-client SECONDS`: the yardstick of the pass rate. A client of the
// stand-in's FSUIPC (which must be running, in another VelmoraBench.exe) that makes, in a
// loop and for SECONDS, the exchange of an idle 737 pass, its 23 reads, and nothing else:
// no aircraft areas, no windows, no second thread. Velmora's rate against the same stand-in
// is measured beside it (scripts/perf).
//
// Prints "bare-client: N exchanges in S s (R per second)".
#pragma once

namespace sim {

// Runs the loop for `seconds`; the exit code: 0 when it made at least one exchange, 1 when
// it made none (no stand-in, say).
int runBareClient(unsigned seconds);

} // namespace sim
