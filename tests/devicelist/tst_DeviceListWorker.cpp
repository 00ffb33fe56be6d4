// The device list worker against fake terminals: the rows it builds, the order of its queries,
// and that a failed query makes only that terminal "Off".
#include <QtTest>

#include <QScopeGuard>

#include <mutex>

#include "screens/DashboardScreen/DeviceList/Threds/DeviceListThred.h"
#include "support/FakeTerminals.h"

using Rows = std::vector<DeviceRow>;
using Fails = FakeTerminal::Fails;
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

const FakeTerminal kS1N1{false, "S1", "N1", Fails::nothing};
const FakeTerminal kS2N2{false, "S2", "N2", Fails::nothing};
const FakeTerminal kRefusing{true, "", "", Fails::nothing};

// Starts the worker on its thread and waits for it, as the page fill does.
Rows run_worker(FakeTerminals& terminals, const std::vector<std::string>& pinged) {
  DeviceList worker(pinged, ZkLib(0, terminals.connector()));
  if (!worker.data.empty()) return {{"data before the run"}};
  worker.start();
  if (!worker.wait(QDeadlineTimer(20000))) return {{"worker did not end"}};
  return worker.data;
}

// The worker for one terminal that answers the sweep, and what it tells, from its thread, while
// it waits for a read of this client.
class WaitingFill {
 public:
  WaitingFill(const std::string& address, const ZkLib& lib)
      : worker_(
            {address}, [](const std::vector<std::string>& pieces) { return pieces; }, lib) {
    worker_.on_wait = [this](const std::string& text) {
      std::lock_guard lock(mutex_);
      told_.push_back(text);
    };
  }
  DeviceList& worker() { return worker_; }
  bool told_once() const {
    std::lock_guard lock(mutex_);
    return !told_.empty();
  }
  std::string first_told() const {
    std::lock_guard lock(mutex_);
    return told_.empty() ? std::string() : told_.front();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> told_;
  DeviceList worker_;  // last: ends before what its reports go to
};

}  // namespace

class DeviceListWorkerTest : public QObject {
  Q_OBJECT

 private slots:
  void rows_data() {
    QTest::addColumn<std::vector<std::string>>("pinged");
    QTest::addColumn<Rows>("rows");
    QTest::newRow("connected then refused, in sweep order")
        << std::vector<std::string>{"127.0.20.1", "127.0.20.2"}
        << Rows{{"127.0.20.1", "S1", "N1", "Active"}, {"127.0.20.2", "0", "N/A", "Off"}};
    QTest::newRow("refused first") << std::vector<std::string>{"127.0.20.2", "127.0.20.1"}
                                   << Rows{{"127.0.20.2", "0", "N/A", "Off"}, {"127.0.20.1", "S1", "N1", "Active"}};
    QTest::newRow("all refusing") << std::vector<std::string>{"127.0.20.2", "127.0.20.9"}
                                  << Rows{{"127.0.20.2", "0", "N/A", "Off"}, {"127.0.20.9", "0", "N/A", "Off"}};
    QTest::newRow("address twice gives two rows")
        << std::vector<std::string>{"127.0.20.1", "127.0.20.1"}
        << Rows{{"127.0.20.1", "S1", "N1", "Active"}, {"127.0.20.1", "S1", "N1", "Active"}};
    QTest::newRow("address text kept as swept")
        << std::vector<std::string>{"127.0.20.3 "} << Rows{{"127.0.20.3 ", "0", "N/A", "Off"}};
    QTest::newRow("nothing reachable") << std::vector<std::string>{} << Rows{};
    // One terminal whose query fails is "Off"; the others are still listed.
    QTest::newRow("a failing name query is Off")
        << std::vector<std::string>{"127.0.20.1", "127.0.20.2", "127.0.20.4", "127.0.20.3"}
        << Rows{{"127.0.20.1", "S1", "N1", "Active"},
                {"127.0.20.2", "0", "N/A", "Off"},
                {"127.0.20.4", "0", "N/A", "Off"},
                {"127.0.20.3", "S2", "N2", "Active"}};
    QTest::newRow("a failing serial query is Off")
        << std::vector<std::string>{"127.0.20.1", "127.0.20.5"}
        << Rows{{"127.0.20.1", "S1", "N1", "Active"}, {"127.0.20.5", "0", "N/A", "Off"}};
    QTest::newRow("a terminal without a serial-number option is Active with an empty serial")
        << std::vector<std::string>{"127.0.20.8", "127.0.20.1"}
        << Rows{{"127.0.20.8", "", "N8", "Active"}, {"127.0.20.1", "S1", "N1", "Active"}};
    QTest::newRow("a piece with its own port has its own row")
        << std::vector<std::string>{"127.0.20.1:4371", "127.0.20.1"}
        << Rows{{"127.0.20.1:4371", "S1", "N1", "Active"}, {"127.0.20.1", "S1", "N1", "Active"}};
    QTest::newRow("a failure of another kind is Off")
        << std::vector<std::string>{"127.0.20.1", "127.0.20.6"}
        << Rows{{"127.0.20.1", "S1", "N1", "Active"}, {"127.0.20.6", "0", "N/A", "Off"}};
  }
  void rows() {
    QFETCH(std::vector<std::string>, pinged);
    QFETCH(Rows, rows);
    FakeTerminals terminals({{"127.0.20.1", kS1N1},
                             {"127.0.20.2", kRefusing},
                             {"127.0.20.3", kS2N2},
                             {"127.0.20.4", {false, "S4", "N4", Fails::name}},
                             {"127.0.20.5", {false, "S5", "N5", Fails::serial}},
                             {"127.0.20.6", {false, "S6", "N6", Fails::name_not_zk}},
                             {"127.0.20.8", {false, "S8", "N8", Fails::serial_not_offered}}});
    QCOMPARE(run_worker(terminals, pinged), rows);
  }

  // One connection at a time, name before serial, let go before the next address; all on the
  // worker's own thread.
  void queries_nameBeforeSerial_oneConnectionAtATime() {
    FakeTerminals terminals({{"127.0.20.1", kS1N1}, {"127.0.20.2", kRefusing}, {"127.0.20.3", kS2N2}});
    run_worker(terminals, {"127.0.20.1", "127.0.20.2", "127.0.20.3", "127.0.20.1"});
    const std::vector<std::string> expected{"connect 127.0.20.1", "name 127.0.20.1",    "serial 127.0.20.1",
                                            "release 127.0.20.1", "connect 127.0.20.2", "connect 127.0.20.3",
                                            "name 127.0.20.3",    "serial 127.0.20.3",  "release 127.0.20.3",
                                            "connect 127.0.20.1", "name 127.0.20.1",    "serial 127.0.20.1",
                                            "release 127.0.20.1"};
    // A refused connect is tried again (the other transport, one more try): repeats are folded.
    std::vector<std::string> steps = terminals.steps();
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    QCOMPARE(steps, expected);
    for (QThread* thread : terminals.threads()) QVERIFY(thread != QThread::currentThread());
  }

  // A failed query lets that terminal go and goes on with the next one.
  void failedQuery_goesOnWithTheNext() {
    FakeTerminals terminals({{"127.0.20.1", kS1N1}, {"127.0.20.4", {false, "S4", "N4", Fails::name}}});
    run_worker(terminals, {"127.0.20.4", "127.0.20.1"});
    const std::vector<std::string> expected{"connect 127.0.20.4", "name 127.0.20.4", "release 127.0.20.4",
                                            "connect 127.0.20.1", "name 127.0.20.1", "serial 127.0.20.1",
                                            "release 127.0.20.1"};
    QCOMPARE(terminals.steps(), expected);
  }

  // Given the list itself, the worker sweeps on its own thread and queries every non-empty
  // piece: the echo is a hint. One that gave no echo and cannot be reached is Off with both
  // reasons; one that gave no echo and answers is Active with "no reply to ping" beside it.
  void wholeList_everyPieceIsQueried() {
    FakeTerminals terminals({{"127.0.20.1", kS1N1}, {"127.0.20.2", kRefusing}, {"127.0.20.3", kS2N2}});
    QThread* swept_on = nullptr;
    DeviceList worker(
        {"127.0.20.9", "", "127.0.20.1", "127.0.20.2", "127.0.20.3"},
        [&](const std::vector<std::string>&) {
          swept_on = QThread::currentThread();
          return std::vector<std::string>{"127.0.20.1", "127.0.20.2"};
        },
        ZkLib(0, terminals.connector()));
    worker.start();
    QVERIFY(worker.wait(QDeadlineTimer(20000)));
    QCOMPARE(worker.data, (Rows{{"127.0.20.9", "0", "N/A", "Off"},
                                {"127.0.20.1", "S1", "N1", "Active"},
                                {"127.0.20.2", "0", "N/A", "Off"},
                                {"127.0.20.3", "S2", "N2", "Active"}}));
    QCOMPARE(worker.reasons.size(), std::size_t(4));
    QCOMPARE(worker.reasons[0], std::string("no reply to ping, and port 4370 closed"));
    QCOMPARE(worker.reasons[1], std::string());
    QVERIFY(!worker.reasons[2].empty());
    QVERIFY(worker.reasons[2].find("no reply to ping") == std::string::npos);
    QCOMPARE(worker.reasons[3], std::string("no reply to ping"));
    QCOMPARE(swept_on, static_cast<QThread*>(&worker));
    // A piece that gave no echo is still tried.
    const auto steps = terminals.steps();
    QVERIFY(std::find(steps.begin(), steps.end(), "connect 127.0.20.9") != steps.end());
  }

  // Host names are looked up once before the sweep: the sweep echoes what was found, each row
  // keeps the piece as listed, and a name that was not found is Off with that reason.
  void hostNames_lookedUpOnce_rowsKeepThePiece() {
    FakeTerminals terminals({{"127.0.20.1", kS1N1}});
    int lookups = 0;
    std::vector<std::string> swept;
    DeviceList worker(
        {"gate", "gate:4371", "missing"},
        [&](const std::vector<std::string>& pieces) {
          swept = pieces;
          return std::vector<std::string>{"127.0.20.1"};
        },
        ZkLib(0, terminals.connector()),
        [&](const std::vector<std::string>&) {
          ++lookups;
          return HostAddresses{{"gate", "127.0.20.1"}, {"missing", ""}};
        });
    worker.start();
    QVERIFY(worker.wait(QDeadlineTimer(20000)));
    QCOMPARE(lookups, 1);
    QCOMPARE(swept, (std::vector<std::string>{"127.0.20.1", "127.0.20.1:4371", ""}));
    QCOMPARE(worker.data, (Rows{{"gate", "S1", "N1", "Active"},
                                {"gate:4371", "S1", "N1", "Active"},
                                {"missing", "0", "N/A", "Off"}}));
    QCOMPARE(worker.reasons,
             (std::vector<std::string>{"", "no reply to ping", "cannot resolve terminal address \"missing\""}));
    QCOMPARE(terminals.count("connect missing"), std::size_t(0));
  }

  // While a read of this client holds a terminal, the worker waits for it and says what that read
  // is doing; the row comes once the read has let the terminal go.
  void terminalHeldByARead_theWaitSaysWhatItDoes() {
    FakeTerminals terminals({{"127.0.20.1", kS1N1}});
    const auto sessions = std::make_shared<TerminalSessions>();
    TerminalAccess access;
    access.connector = terminals.connector();
    access.sessions = sessions;
    std::unique_ptr<TerminalSessions::Turn> push_read = sessions->take_turn("127.0.20.1");
    sessions->set_activity("127.0.20.1", "preparing the log");
    WaitingFill fill("127.0.20.1", ZkLib(0, access));
    // A check that fails returns early: the worker still ends before it is destroyed.
    const auto end_worker = qScopeGuard([&] {
      push_read.reset();
      fill.worker().wait();
    });
    fill.worker().start();
    QTRY_VERIFY_WITH_TIMEOUT(fill.told_once(), 5000);
    QVERIFY(!fill.worker().isFinished());
    push_read.reset();
    QVERIFY(fill.worker().wait(QDeadlineTimer(20000)));
    QCOMPARE(fill.first_told(), std::string("Waiting for 127.0.20.1: preparing the log"));
    QCOMPARE(fill.worker().data, (Rows{{"127.0.20.1", "S1", "N1", "Active"}}));
  }

  // A read through ZkLib leaves its progress with the terminal's turn for the wait to tell.
  void readOfThisClient_leavesItsProgressForTheWait() {
    FakeTerminals terminals({{"127.0.20.1", kS1N1}});
    terminals.punch("127.0.20.1", "7", "2024-03-05 08:59:12");
    TerminalAccess access;
    access.connector = terminals.connector();
    access.sessions = std::make_shared<TerminalSessions>();
    const ZkLib lib(0, access);
    // The test's thread reads, as a push cycle's thread would, and keeps the terminal.
    OpenResult push_read = lib.open_device("127.0.20.1");
    QVERIFY(push_read.connection);
    push_read.connection->get_attendance();
    WaitingFill fill("127.0.20.1", lib);
    const auto end_worker = qScopeGuard([&] {
      push_read.connection.reset();
      fill.worker().wait();
    });
    fill.worker().start();
    QTRY_VERIFY_WITH_TIMEOUT(fill.told_once(), 5000);
    push_read.connection.reset();
    QVERIFY(fill.worker().wait(QDeadlineTimer(20000)));
    QCOMPARE(fill.first_told(), std::string("Waiting for 127.0.20.1: 1 of 1 records read"));
  }

  void sweepThatCannotRun_isReported() {
    FakeTerminals terminals(std::map<std::string, FakeTerminal>{});
    DeviceList worker(
        {"127.0.20.1"},
        [](const std::vector<std::string>&) -> std::vector<std::string> {
          throw std::runtime_error("no echo on this machine");
        },
        ZkLib(0, terminals.connector()));
    worker.start();
    QVERIFY(worker.wait(QDeadlineTimer(20000)));
    QCOMPARE(worker.sweep_error.value_or(""), std::string("no echo on this machine"));
    QVERIFY(worker.data.empty());
  }

  void connectorWithoutConnection_isOff() {
    DeviceList worker({"127.0.20.7"}, ZkLib(0, [](const zk::Options&) { return std::unique_ptr<zk::Connection>(); }));
    worker.start();
    QVERIFY(worker.wait(QDeadlineTimer(20000)));
    QCOMPARE(worker.data, (Rows{{"127.0.20.7", "0", "N/A", "Off"}}));
  }
};

QTEST_GUILESS_MAIN(DeviceListWorkerTest)
#include "tst_DeviceListWorker.moc"
