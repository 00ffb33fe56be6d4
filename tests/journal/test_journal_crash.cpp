// A process adding punches is killed at random moments; each time, the journal must open clean
// and hold every punch whose add() had returned exactly once, and of the read under way either
// all punches or none.
#include <QtTest>

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "CrashBatches.h"
#include "lib/journal/PunchJournal.h"

class TestJournalCrash : public QObject {
  Q_OBJECT

 private slots:
  void killedWriter_leavesEveryReturnedPunchHeldOnce();
};

namespace {

// Starts the writer from `first`, lets it confirm `confirmations` batches and a few moments more,
// kills it, and returns the last batch it confirmed (first - 1 when none).
long run_and_kill(const QString& path, long first, int confirmations, int extra_microseconds) {
  QProcess writer;
  writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  writer.start(QCoreApplication::applicationDirPath() + "/journal_writer", {path, QString::number(first)});
  if (!writer.waitForStarted(10000)) qFatal("journal_writer did not start: %s", qPrintable(writer.errorString()));
  QByteArray output;
  while (output.count('\n') < confirmations && writer.state() == QProcess::Running) {
    writer.waitForReadyRead(10000);
    output += writer.readAllStandardOutput();
  }
  std::this_thread::sleep_for(std::chrono::microseconds(extra_microseconds));
  writer.kill();
  writer.waitForFinished(10000);
  output += writer.readAllStandardOutput();
  long last = first - 1;
  for (const QByteArray& line : output.split('\n')) {
    if (!line.isEmpty()) last = line.toLong();
  }
  return last;
}

}  // namespace

void TestJournalCrash::killedWriter_leavesEveryReturnedPunchHeldOnce() {
  QTemporaryDir dir;
  const QString path = dir.path() + "/punches.sqlite";
  const quint32 seed = QRandomGenerator::global()->generate();
  qInfo("seed %u", seed);
  QRandomGenerator random(seed);
  long confirmed = -1;
  for (int round = 0; round < 6; ++round) {
    // Each run starts a few batches back, so that punches already held are read again.
    const long first = std::max(0L, confirmed - 2);
    const long last = run_and_kill(path, first, random.bounded(1, 15), random.bounded(0, 20000));
    confirmed = std::max(confirmed, last);

    std::string notice;
    auto journal = journal::PunchJournal::open(path.toStdString(), &notice);
    QCOMPARE(notice, std::string());
    std::map<long, std::set<int>> held;
    std::size_t rows = 0;
    for (const journal::HeldPunch& punch : journal->punches_between("2026-01-01", "2026-12-31")) {
      long batch = -1;
      int index = -1;
      QCOMPARE(std::sscanf(punch.punch.raw.c_str(), "batch %ld punch %d", &batch, &index), 2);
      held[batch].insert(index);
      ++rows;
    }
    std::size_t expected_rows = 0;
    for (long batch = 0; batch <= confirmed; ++batch) {
      QVERIFY2(held[batch].size() == kBatchPunches, qPrintable(QString("batch %1 incomplete").arg(batch)));
      expected_rows += kBatchPunches;
    }
    // The read under way when the writer died: whole or not at all.
    const std::size_t under_way = held.count(confirmed + 1) ? held[confirmed + 1].size() : 0;
    QVERIFY2(under_way == 0 || under_way == kBatchPunches, qPrintable(QString("%1 of a read held").arg(under_way)));
    expected_rows += under_way;
    QCOMPARE(rows, expected_rows);
    QCOMPARE(journal->totals().held, qint64(expected_rows));
    if (under_way) confirmed += 1;
  }
}

QTEST_GUILESS_MAIN(TestJournalCrash)
#include "test_journal_crash.moc"
