// Collection cycles against simulated terminals of 100,000 punches each: an idle cycle (nothing
// new) now and as it was before marks by log position (every log read, every punch compared with
// the watermark), and the first cycle of ten terminals read one after another and side by side.
// Peak memory is the process's highest resident size so far: run one benchmark per process
// (--benchmark_filter) for a figure of that benchmark alone.
#include <benchmark/benchmark.h>

#include "OwnNetwork.h"
#include "SimFleet.h"
#include "platform/json/JsonText.h"
#include "screens/DashboardScreen/PushData/Threds/PushDataThred.h"

namespace {

jsontext::Json snapshot(const std::string& last_date) {
  jsontext::Json record = jsontext::Json::object();
  record["ins"] = jsontext::Json::object({{"service_name", "Bench"}});
  record["config"] = jsontext::Json::object({{"last_date", last_date}, {"reset", "no"}});
  return record;
}

// The stored record after a cycle that reached the service.
void store_marks(jsontext::Json& record, const TerminalMarks& marks) {
  for (const auto& [address, mark] : marks) record["config"]["marks"][address] = log_mark_json(mark);
}

// What one cycle costs on the wire, headers included; -1 when it cannot be counted.
class WireCount {
 public:
  WireCount() : start_(loopback_bytes()) {}
  double bytes() const {
    const auto now = loopback_bytes();
    return start_ && now ? static_cast<double>(*now - *start_) : -1;
  }

 private:
  std::optional<std::uint64_t> start_;
};

void report(benchmark::State& state, const SimFleet& fleet, double wire_bytes, const Collection& last) {
  state.counters["terminals"] = static_cast<double>(fleet.addresses().size());
  state.counters["wire_bytes_per_cycle"] = wire_bytes;
  state.counters["logs_read"] = last.logs_read;
  state.counters["frame_gap_ms"] = fleet.frame_gap_ms();
  state.counters["sim_records_per_s"] = 0;  // the simulators' log data as fast as the link goes
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

// An idle cycle: every terminal was read before and nothing was punched since.
void BM_IdleCycle(benchmark::State& state) {
  const SimFleet fleet(static_cast<int>(state.range(0)));
  const ZkLib zkLib;
  jsontext::Json record = snapshot("1990-01-01 01:01:01");
  const Collection first = collect_attendance(fleet.addresses(), record, zkLib);
  if (first.terminals_read != static_cast<int>(fleet.addresses().size()))
    state.SkipWithError("a terminal was not read");
  store_marks(record, first.marks);
  // Left unread for fewer cycles than the limit that forces a read.
  for (auto& [address, mark] : record["config"]["marks"].items()) mark.erase("skipped_reads");

  Collection last;
  double wire = 0;
  for (auto _ : state) {
    const WireCount count;
    last = collect_attendance(fleet.addresses(), record, zkLib);
    wire = count.bytes();
    if (!last.payload || last.payload->att != "[]") state.SkipWithError("not idle");
  }
  report(state, fleet, wire, last);
}

// The same idle cycle as it was: every log read and compared with the watermark.
void BM_IdleCycleReadingEveryLog(benchmark::State& state) {
  const SimFleet fleet(static_cast<int>(state.range(0)));
  const ZkLib zkLib;
  const jsontext::Json record = snapshot("2030-01-01 00:00:00");
  Collection last;
  double wire = 0;
  for (auto _ : state) {
    const WireCount count;
    last = collect_attendance(fleet.addresses(), record, zkLib);
    wire = count.bytes();
    if (!last.payload || last.payload->att != "[]") state.SkipWithError("not idle");
  }
  report(state, fleet, wire, last);
}

// The first cycle: terminals never read, every punch goes; the body as the upload sends it.
// Once per process for the first cycle's own peak; the repeated form (as after one reset after
// another) shows what the allocator keeps between cycles.
// Arguments: terminals read at once, terminals.
void first_cycle(benchmark::State& state, const std::vector<std::string>& simulator_switches) {
  const int terminals = static_cast<int>(state.range(1));
  const SimFleet fleet(terminals, simulator_switches);
  const std::size_t parallel = static_cast<std::size_t>(state.range(0));
  const ZkLib zkLib;
  const jsontext::Json record = snapshot("1990-01-01 01:01:01");
  Collection last;
  std::size_t body_bytes = 0;
  double wire = 0;
  for (auto _ : state) {
    const WireCount count;
    last = collect_attendance(fleet.addresses(), record, zkLib, parallel);
    wire = count.bytes();
    if (!last.payload || last.terminals_read != terminals) {
      state.SkipWithError("a terminal was not read");
      break;
    }
    body_bytes = jsontext::compact(std::move(*last.payload).to_json()).size();
  }
  report(state, fleet, wire, last);
  state.counters["parallel"] = static_cast<double>(parallel);
  state.counters["body_bytes"] = static_cast<double>(body_bytes);
}

void BM_FirstCycle(benchmark::State& state) { first_cycle(state, {}); }
// Terminals that answer each request 10 ms late, as over a slow network.
void BM_FirstCycleSlowTerminals(benchmark::State& state) { first_cycle(state, {"--delay-ms", "10"}); }

}  // namespace

BENCHMARK(BM_IdleCycle)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleCycleReadingEveryLog)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstCycle)->Args({1, 10})->Args({8, 10})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// One slow terminal, eight side by side (about as long as one), ten in turn and side by side.
BENCHMARK(BM_FirstCycleSlowTerminals)
    ->Args({1, 1})
    ->Args({8, 8})
    ->Args({1, 10})
    ->Args({8, 10})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_FirstCycle)
    ->Name("BM_FullCycleRepeated")
    ->Args({1, 10})
    ->Args({8, 10})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
