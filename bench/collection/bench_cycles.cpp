// Collection cycles against simulated terminals of 100,000 punches each: an idle cycle (nothing
// new) now and as it was before marks by log position (every log read, every punch compared with
// the watermark), and the first cycle of ten terminals read one after another and side by side.
// Peak memory is the process's highest resident size so far: run one benchmark per process
// (--benchmark_filter) for a figure of that benchmark alone.
#include <benchmark/benchmark.h>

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

// What one cycle costs on the wire; the reading of the counters themselves is taken off.
class WireCount {
 public:
  WireCount() {
    const std::uint64_t first = process_io_bytes();
    start_ = process_io_bytes();
    own_ = start_ - first;
  }
  std::uint64_t bytes() const { return process_io_bytes() - start_ - own_; }

 private:
  std::uint64_t start_ = 0;
  std::uint64_t own_ = 0;
};

void report(benchmark::State& state, const SimFleet& fleet, std::uint64_t wire_bytes, const Collection& last) {
  state.counters["terminals"] = static_cast<double>(fleet.addresses().size());
  state.counters["wire_bytes_per_cycle"] = static_cast<double>(wire_bytes);
  state.counters["logs_read"] = last.logs_read;
  state.counters["frame_gap_ms"] = fleet.frame_gap_ms();
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

// An idle cycle: every terminal was read before and nothing was punched since.
void BM_IdleCycle(benchmark::State& state) {
  const SimFleet fleet(static_cast<int>(state.range(0)));
  const ZkLib zkLib;
  jsontext::Json record = snapshot("1990-01-01 01:01:01");
  const Collection first = collect_attendance(fleet.addresses(), record, zkLib);
  if (first.terminals_read != static_cast<int>(fleet.addresses().size())) state.SkipWithError("a terminal was not read");
  store_marks(record, first.marks);
  // Left unread for fewer cycles than the limit that forces a read.
  for (auto& [address, mark] : record["config"]["marks"].items()) mark.erase("skipped_reads");

  Collection last;
  std::uint64_t wire = 0;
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
  std::uint64_t wire = 0;
  for (auto _ : state) {
    const WireCount count;
    last = collect_attendance(fleet.addresses(), record, zkLib);
    wire = count.bytes();
    if (!last.payload || last.payload->att != "[]") state.SkipWithError("not idle");
  }
  report(state, fleet, wire, last);
}

// The first cycle: ten terminals never read, every punch goes; the body as the upload sends it.
void BM_FirstCycle(benchmark::State& state) {
  const SimFleet fleet(10);
  const std::size_t parallel = static_cast<std::size_t>(state.range(0));
  const ZkLib zkLib;
  const jsontext::Json record = snapshot("1990-01-01 01:01:01");
  Collection last;
  std::size_t body_bytes = 0;
  std::uint64_t wire = 0;
  for (auto _ : state) {
    const WireCount count;
    last = collect_attendance(fleet.addresses(), record, zkLib, parallel);
    wire = count.bytes();
    if (!last.payload || last.terminals_read != 10) {
      state.SkipWithError("a terminal was not read");
      break;
    }
    body_bytes = jsontext::compact(std::move(*last.payload).to_json()).size();
  }
  report(state, fleet, wire, last);
  state.counters["parallel"] = static_cast<double>(parallel);
  state.counters["body_bytes"] = static_cast<double>(body_bytes);
}

}  // namespace

BENCHMARK(BM_IdleCycle)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleCycleReadingEveryLog)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstCycle)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
