// The first push cycle of ten simulated terminals of 100,000 punches each, as the client runs it:
// every punch read into the punch journal, then uploaded from it in batches. Prints the peak
// resident memory, the number and sizes of the upload bodies and the journal's size. Run it alone
// (--benchmark_filter=BM_FirstJournalCycle) for the peak of this cycle only.
#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

#include "SimFleet.h"
#include "lib/core/PushCycle.h"
#include "lib/journal/PunchJournal.h"
#include "platform/json/JsonText.h"

namespace {

class SilentView : public PushView {
 public:
  void show_status(const std::string&) override {}
  void show_last_push(const QDateTime&) override {}
};

void BM_FirstJournalCycle(benchmark::State& state) {
  const SimFleet fleet(static_cast<int>(state.range(0)));
  std::size_t bodies = 0, body_bytes = 0, largest_body = 0;
  std::int64_t day_records = 0, journal_bytes = 0;
  for (auto _ : state) {
    QTemporaryDir dir;
    std::shared_ptr<journal::PunchJournal> journal = journal::PunchJournal::open(
        dir.filePath("punches.sqlite").toStdString());
    jsontext::Json record = jsontext::Json::object();
    record["ins"] = jsontext::Json::object({{"service_name", "Bench"}});
    std::string ips;
    for (const auto& address : fleet.addresses()) ips += (ips.empty() ? "" : "=") + address;
    record["config"] = jsontext::Json::object(
        {{"ips", ips}, {"last_date", "1990-01-01 01:01:01"}, {"reset", "no"}, {"base_url", "http://127.0.0.1/"}});

    PushServices services = PushServices::with_defaults();
    services.sweep = [](const std::vector<std::string>& pieces) { return pieces; };
    services.journal = journal;
    services.upload = [&](const jsontext::Json& body) {
      const std::size_t size = jsontext::compact(body).size();
      ++bodies;
      body_bytes += size;
      largest_body = std::max(largest_body, size);
      RemoteResult reply;
      reply.success = reply.reached_service = true;
      reply.reply_type = "success";
      reply.http_status = 200;
      reply.title = "ok";
      return reply;
    };
    SilentView view;
    const PushCycleResult result = run_push_cycle(view, record, services);
    if (result.terminals_read != static_cast<int>(fleet.addresses().size()) ||
        result.outcome != PushOutcome::Uploaded) {
      state.SkipWithError(("the cycle ended with " + result.status).c_str());
      break;
    }
    day_records = static_cast<std::int64_t>(result.day_records);
    journal_bytes = journal->totals().file_bytes;
  }
  state.counters["terminals"] = static_cast<double>(fleet.addresses().size());
  state.counters["frame_gap_ms"] = fleet.frame_gap_ms();
  state.counters["peak_rss_MB"] = peak_rss_mb();
  state.counters["bodies"] = static_cast<double>(bodies);
  state.counters["body_bytes"] = static_cast<double>(body_bytes);
  state.counters["largest_body_bytes"] = static_cast<double>(largest_body);
  state.counters["day_records"] = static_cast<double>(day_records);
  state.counters["journal_bytes"] = static_cast<double>(journal_bytes);
}

}  // namespace

BENCHMARK(BM_FirstJournalCycle)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
