// The punch journal at the size of ten terminals of 100,000 punches each: add() of terminal reads,
// repeats of a read, finding and reading the undelivered days in upload batches, marking them
// delivered, opening the file (with its integrity check), and the file's size.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "lib/journal/PunchJournal.h"

namespace {

constexpr int kUsers = 1000, kDays = 20, kPunchesPerDay = 5;  // 100,000 punches a terminal
constexpr int kTerminals = 10;
constexpr std::size_t kDaysPerUpload = 5000;

double peak_rss_mb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double megabytes(std::int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// One terminal's log: its own users, 20 days, 5 punches a day, a 40-byte record's hex as raw.
std::vector<journal::Punch> terminal_log(int terminal) {
  std::vector<journal::Punch> punches;
  punches.reserve(kUsers * kDays * kPunchesPerDay);
  char time[32];
  for (int day = 1; day <= kDays; ++day) {
    for (int user = 0; user < kUsers; ++user) {
      for (int punch = 0; punch < kPunchesPerDay; ++punch) {
        journal::Punch p;
        p.terminal = "127.0.0." + std::to_string(2 + terminal);
        p.serial = "SN" + std::to_string(100000 + terminal);
        p.user_id = std::to_string(terminal * kUsers + user + 1);
        std::snprintf(time, sizeof time, "2026-11-%02d %02d:%02d:00", day, 7 + 2 * punch, user % 60);
        p.time = time;
        p.state = punch % 2;
        p.verify = 1;
        p.raw = std::string(80, "0123456789abcdef"[(user + punch) % 16]);
        punches.push_back(std::move(p));
      }
    }
  }
  return punches;
}

std::string fresh_path(const QTemporaryDir& dir) {
  const QString path = dir.path() + "/punches.sqlite";
  for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path + suffix);
  return path.toStdString();
}

// 100,000 punches of one terminal into an empty journal, in reads of state.range(0) punches.
void BM_AddTerminalLog(benchmark::State& state) {
  const std::vector<journal::Punch> log = terminal_log(0);
  const auto per_read = static_cast<std::size_t>(state.range(0));
  QTemporaryDir dir;
  std::int64_t file_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto journal = journal::PunchJournal::open(fresh_path(dir));
    state.ResumeTiming();
    for (std::size_t first = 0; first < log.size(); first += per_read) {
      const auto last = std::min(log.size(), first + per_read);
      journal->add(std::vector<journal::Punch>(log.begin() + first, log.begin() + last));
    }
    state.PauseTiming();
    file_bytes = journal->totals().file_bytes;
    state.ResumeTiming();
  }
  state.counters["punches_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * log.size()),
                                                       benchmark::Counter::kIsRate);
  state.counters["file_MB"] = megabytes(file_bytes);
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

// The same 100,000 punches read again: every one a repeat, nothing stored.
void BM_AddRepeatedLog(benchmark::State& state) {
  const std::vector<journal::Punch> log = terminal_log(0);
  QTemporaryDir dir;
  auto journal = journal::PunchJournal::open(fresh_path(dir));
  journal->add(log);
  for (auto _ : state) {
    if (journal->add(log) != 0) state.SkipWithError("a repeat was stored");
  }
  state.counters["punches_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * log.size()),
                                                       benchmark::Counter::kIsRate);
}

// Ten terminals of 100,000 punches, made once for the benchmarks below.
class TenTerminals {
 public:
  TenTerminals() {
    path_ = fresh_path(dir_);
    auto journal = journal::PunchJournal::open(path_);
    for (int terminal = 0; terminal < kTerminals; ++terminal) journal->add(terminal_log(terminal));
    held_ = journal->totals().held;
  }
  const std::string& path() const { return path_; }
  std::int64_t held() const { return held_; }
  // A copy to change (mark delivered) without touching the one the others read.
  std::string copy() {
    const QString to = dir_.path() + "/copy.sqlite";
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(to + suffix);
    QFile::copy(QString::fromStdString(path_), to);
    return to.toStdString();
  }

 private:
  QTemporaryDir dir_;
  std::string path_;
  std::int64_t held_ = 0;
};

TenTerminals& ten_terminals() {
  static TenTerminals journal;
  return journal;
}

// One upload batch: the oldest 5,000 undelivered days and every punch of them.
void BM_OneUploadBatch(benchmark::State& state) {
  auto journal = journal::PunchJournal::open(ten_terminals().path());
  std::size_t punches = 0;
  for (auto _ : state) {
    const auto days = journal->undelivered_days(kDaysPerUpload);
    punches = journal->punches_of_days(days).size();
    benchmark::DoNotOptimize(punches);
  }
  state.counters["punches_per_batch"] = static_cast<double>(punches);
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

// Every undelivered day of the ten terminals, batch after batch, each marked delivered.
void BM_DeliverEverything(benchmark::State& state) {
  std::size_t batches = 0, punches = 0;
  std::int64_t file_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto journal = journal::PunchJournal::open(ten_terminals().copy());
    batches = punches = 0;
    state.ResumeTiming();
    const std::int64_t up_to = journal->last_id();
    for (auto days = journal->undelivered_days(kDaysPerUpload); !days.empty();
         days = journal->undelivered_days(kDaysPerUpload)) {
      punches += journal->punches_of_days(days).size();
      journal->mark_delivered(days, up_to, "2026-12-01 08:00:00");
      ++batches;
    }
    state.PauseTiming();
    file_bytes = journal->totals().file_bytes;
    state.ResumeTiming();
  }
  if (punches != static_cast<std::size_t>(ten_terminals().held())) state.SkipWithError("punches missing");
  state.counters["batches"] = static_cast<double>(batches);
  state.counters["punches"] = static_cast<double>(punches);
  state.counters["file_MB"] = megabytes(file_bytes);
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

// Opening the journal of ten terminals: the integrity check reads the whole file.
void BM_OpenTenTerminals(benchmark::State& state) {
  std::int64_t file_bytes = 0;
  for (auto _ : state) {
    auto journal = journal::PunchJournal::open(ten_terminals().path());
    state.PauseTiming();
    file_bytes = journal->totals().file_bytes;
    state.ResumeTiming();
  }
  state.counters["punches"] = static_cast<double>(ten_terminals().held());
  state.counters["file_MB"] = megabytes(file_bytes);
  state.counters["bytes_per_punch"] = static_cast<double>(file_bytes) / static_cast<double>(ten_terminals().held());
}

}  // namespace

BENCHMARK(BM_AddTerminalLog)->Arg(100)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddRepeatedLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneUploadBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeliverEverything)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenTenTerminals)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
