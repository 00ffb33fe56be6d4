// The reduction of a month of punches to day summaries, and the pretty text of the result.
#include <benchmark/benchmark.h>

#include <random>

#include "SimChild.h"
#include "SimFleet.h"
#include "screens/DashboardScreen/PushData/Threds/PunchSummary.h"
#include "screens/DashboardScreen/PushData/Threds/PushDataThred.h"

namespace {

// 2,000 users over 30 days; punches of one terminal arrive in time order, users interleaved.
std::vector<PunchBatch> month_of_punches(std::size_t count) {
  // The fixed seed gives the same sequence of users on each run, so figures stay comparable.
  std::mt19937 random(42);
  constexpr int kUsers = 2000;
  constexpr int kDays = 30;
  std::vector<PunchBatch> batches(1);
  PunchBatch& punches = batches.front();
  punches.reserve(count);
  // Rounds down: a count of 100,000 gives 3,333 a day and 99,990 punches in all, and a count below
  // 30 gives none.
  const std::size_t per_day = count / kDays;
  for (int day = 0; day < kDays && punches.size() < count; ++day) {
    for (std::size_t i = 0; i < per_day && punches.size() < count; ++i) {
      // Spreads the day's punches evenly from 06:00 to just before 20:00. With 3,333 a day, i =
      // 1,000 gives 21,600 + 15,121 = 36,721 seconds, which is 10:12:01.
      const int seconds = static_cast<int>(6 * 3600 + (i * 14 * 3600) / per_day);
      const PunchTime when{2024,
                           3,
                           static_cast<std::uint8_t>(day + 1),
                           static_cast<std::uint8_t>(seconds / 3600),
                           static_cast<std::uint8_t>(seconds / 60 % 60),
                           static_cast<std::uint8_t>(seconds % 60)};
      punches.add(std::to_string(random() % kUsers + 1), when);
    }
  }
  punches.finish();
  return batches;
}

// The punches are built before the loop and stay out of the timing. BM_ReduceOnly times the same
// input without the text, so the difference between the two is roughly what day_summaries_text()
// costs.
void BM_ReduceAndText(benchmark::State& state) {
  const auto punches = month_of_punches(static_cast<std::size_t>(state.range(0)));
  std::size_t text_size = 0;
  std::size_t days = 0;
  for (auto _ : state) {
    const auto summaries = calculate_first_in_out_times(punches);
    const std::string att = day_summaries_text(summaries);
    text_size = att.size();
    days = summaries.days.size();
    benchmark::DoNotOptimize(att.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["day_summaries"] = static_cast<double>(days);
  state.counters["att_bytes"] = static_cast<double>(text_size);
  // The peak is the whole process's: it includes building the punches and whatever benchmarks ran
  // earlier.
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

// A whole collection from one simulated terminal holding 100,000 punches (2,000 users, 25 days,
// 2 a day): the worker's run against the bare log read, to show what our own processing adds.
void collection_from_simulator(benchmark::State& state, bool whole_run) {
  // Started once, outside the timing: the constructor returns only when the simulator has reported
  // that it listens, and the destructor stops it when this function ends.
  SimChild sim(ZORVIK_BIN_DIR "/zorvik-termsim",
               {"--listen", "127.0.41.1", "--port", "4370", "--full-speed", "--generate", "2000,25,2,7"});
  jsontext::Json record = jsontext::Json::object();
  record["ins"] = jsontext::Json::object({{"service_name", "Bench"}});
  // The marks a collection returns are not stored back here, so each iteration starts from the
  // same old watermark.
  record["config"] = jsontext::Json::object({{"last_date", "1990-01-01 01:01:01"}, {"reset", "no"}});
  const ZkLib zkLib;
  std::size_t punches = 0;
  for (auto _ : state) {
    if (whole_run) {
      const Collection collection = collect_attendance({"127.0.41.1"}, record, zkLib);
      if (!collection.payload || collection.terminals_read != 1) state.SkipWithError("no payload");
      benchmark::DoNotOptimize(collection.payload);
    } else {
      // The connection is made anew in each iteration, so the figure covers connecting as well as
      // reading the log.
      const auto result = zkLib.connect_device("127.0.41.1");
      if (!result.status) state.SkipWithError("no connection");
      else punches = result.connection()->get_attendance().size();
    }
  }
  // Only the bare read counts punches; the whole run would show 0 here.
  if (!whole_run) state.counters["punches"] = static_cast<double>(punches);
  state.counters["sim_records_per_s"] = 0;  // the simulator at full speed, frames back to back
  state.counters["frame_gap_ms"] = 0;
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

void BM_CollectionWholeRun(benchmark::State& state) { collection_from_simulator(state, true); }
void BM_CollectionLogReadOnly(benchmark::State& state) { collection_from_simulator(state, false); }

void BM_ReduceOnly(benchmark::State& state) {
  const auto punches = month_of_punches(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(calculate_first_in_out_times(punches));
}

}  // namespace

BENCHMARK(BM_ReduceOnly)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// Wall-clock time, because the benchmark thread's own CPU time would leave out its waits for the
// simulator.
BENCHMARK(BM_CollectionLogReadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CollectionWholeRun)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReduceAndText)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
