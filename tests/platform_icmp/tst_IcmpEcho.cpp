// The echo facility against loopback: every way of sending (datagram socket, raw socket, ping
// command) and the process-wide choice. Wrappers in CMakeLists.txt run this binary inside a
// network namespace with the silent address 127.0.0.66, and as an unprivileged user.
#include <QtTest>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/icmp/EchoMethods.h"
#include "platform/icmp/IcmpEcho.h"
#include "platform/icmp/SocketEcho.h"

using icmp::EchoFacility;
using icmp::EchoMethod;

// Lets the enum travel through QVariant, which QTest::addColumn and QFETCH need. It specialises a
// Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(EchoMethod)

namespace {

// In seconds. The lower limit of 0.25 s and the upper limit of 2.0 s in the timing tests are
// chosen around this value.
constexpr double kTimeout = 0.3;

// The steady clock is not moved by changes to the system time, so a measured wait cannot jump.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

QString silent_address() { return qEnvironmentVariable("ZORVIK_SILENT_ADDRESS"); }

// An unset variable and an empty one both count as outside the namespace.
bool in_namespace() { return !silent_address().isEmpty(); }

// Why `method` cannot be driven on its own in this process, or "" when it can.
QString unusable_reason(EchoMethod method) {
  // Here it is enough that the command is found; it is not run.
  if (method == EchoMethod::ping_command) {
    return icmp::find_ping_command().empty() ? QStringLiteral("no ping command in /usr/bin or /bin") : QString();
  }
  // Opening the socket is the test itself: whether this account may do so is the system's
  // decision. The descriptor is closed again because only the outcome matters.
  const int fd = icmp::open_icmp_socket(method == EchoMethod::raw_socket);
  if (fd < 0) return QStringLiteral("%1 refused here: %2").arg(icmp::method_name(method), strerror(errno));
  ::close(fd);
  return {};
}

// Expects a table whose only column is the method, so the caller adds that column first.
void add_method_rows(const char* suffix = "") {
  for (EchoMethod method : {EchoMethod::datagram_socket, EchoMethod::raw_socket, EchoMethod::ping_command}) {
    QTest::newRow(qPrintable(QString::fromLatin1(icmp::method_name(method)) + suffix)) << method;
  }
}

// A macro, because QSKIP returns from the function it stands in; inside a helper function it would
// leave only the helper and the test would run on. The do/while makes it a single statement that
// can follow an if without braces.
#define SKIP_UNLESS_USABLE(method)                    \
  do {                                                \
    const QString reason = unusable_reason(method);   \
    if (!reason.isEmpty()) QSKIP(qPrintable(reason)); \
  } while (0)

// ZORVIK_NO_NAMESPACE can carry the reason the namespace was not available; it then replaces the
// default ending of the skip message.
#define SKIP_UNLESS_IN_NAMESPACE()                                                                 \
  do {                                                                                             \
    if (!in_namespace())                                                                           \
      QSKIP(qPrintable("needs the test's own network namespace (ctest icmp_echo_in_namespace); " + \
                       qEnvironmentVariable("ZORVIK_NO_NAMESPACE", "not run inside it")));         \
  } while (0)

}  // namespace

// Most tests run once per sending method, each on a facility made for that method, so they do not
// depend on the process-wide choice. Methods this account cannot use are skipped, and tests that
// need an address which never answers are skipped outside the namespace.
class IcmpEchoTest : public QObject {
  Q_OBJECT

 private slots:
  void systemEcho_choosesTheFirstWayThatWorks() {
    QString expected = qEnvironmentVariable("ZORVIK_EXPECT_METHOD");
    // An expectation from the environment wins. Without one, only one case can be predicted: root
    // with datagram sockets refused should end up with raw sockets.
    if (expected.isEmpty() && geteuid() == 0 && !unusable_reason(EchoMethod::datagram_socket).isEmpty()) {
      expected = QStringLiteral("raw_socket");
    }
    if (expected.isEmpty()) {
      QSKIP(qPrintable("no expectation for this account; " +
                       qEnvironmentVariable("ZORVIK_NO_ORDINARY_USER", "run as root or through a wrapper")));
    }
    const QHash<QString, EchoMethod> names{{"datagram_socket", EchoMethod::datagram_socket},
                                           {"raw_socket", EchoMethod::raw_socket},
                                           {"ping_command", EchoMethod::ping_command}};
    std::string why_not;
    const auto method = icmp::detect_echo_method(why_not);
    QVERIFY2(method.has_value(), why_not.c_str());
    // Comparing names rather than enum values makes a mismatch readable in the test log.
    QCOMPARE(icmp::method_name(*method), icmp::method_name(names.value(expected)));
    // Detection alone is not enough: the shared facility must also get a reply.
    QVERIFY(icmp::system_echo().echo("127.0.0.1", kTimeout).has_value());
  }

  void loopbackAnswers_data() {
    QTest::addColumn<EchoMethod>("method");
    QTest::addColumn<QString>("address");
    for (EchoMethod method : {EchoMethod::datagram_socket, EchoMethod::raw_socket, EchoMethod::ping_command}) {
      for (const char* address : {"127.0.0.1", "127.0.20.1", "127.0.20.254", "localhost"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(icmp::method_name(method), address)))
            << method << QString::fromLatin1(address);
      }
    }
  }
  void loopbackAnswers() {
    QFETCH(EchoMethod, method);
    QFETCH(QString, address);
    SKIP_UNLESS_USABLE(method);
    const auto facility = icmp::make_echo_facility(method);
    // Repeated, so that a fresh identifier and sequence per echo is exercised too.
    for (int i = 0; i < 3; ++i) {
      const std::optional<double> rtt = facility->echo(address.toStdString(), kTimeout);
      QVERIFY2(rtt.has_value(), "no reply from loopback");
      // The round trip is in seconds. Zero is accepted, since loopback can be quicker than the
      // clock's resolution.
      QVERIFY(*rtt >= 0.0 && *rtt < 1.0);
    }
  }

  void noUsableAddress_givesNullQuickly_data() {
    QTest::addColumn<EchoMethod>("method");
    QTest::addColumn<QString>("address");
    for (EchoMethod method : {EchoMethod::datagram_socket, EchoMethod::raw_socket, EchoMethod::ping_command}) {
      const QString name = icmp::method_name(method);
      QTest::newRow(qPrintable(name + " empty")) << method << "";
      // Texts with surrounding white space are refused, not trimmed, although the trimmed address
      // would answer.
      QTest::newRow(qPrintable(name + " leading space")) << method << " 127.0.0.1";
      QTest::newRow(qPrintable(name + " trailing space")) << method << "127.0.0.1 ";
      QTest::newRow(qPrintable(name + " line break")) << method << "127.0.0.1\n";
      // Handed to the ping command as it is, this would be read as an option instead of a host.
      QTest::newRow(qPrintable(name + " option text")) << method << "-c1";
      QTest::newRow(qPrintable(name + " option with address")) << method << "-c1 127.0.0.1";
      // If a shell saw this text, the part before the semicolon would ping loopback and succeed,
      // so a missing answer shows that the text was not split.
      QTest::newRow(qPrintable(name + " shell text")) << method << "127.0.0.1;true";
      QTest::newRow(qPrintable(name + " unresolvable name")) << method << "no-such-host.invalid";
    }
  }
  void noUsableAddress_givesNullQuickly() {
    QFETCH(EchoMethod, method);
    QFETCH(QString, address);
    // Skipping comes before the facility is made, so a method the system refuses does not show up
    // as a failure.
    SKIP_UNLESS_USABLE(method);
    // A name lookup may ask the configured name server; only where no network exists but ours.
    if (address.endsWith(".invalid")) SKIP_UNLESS_IN_NAMESPACE();
    const auto facility = icmp::make_echo_facility(method);
    const auto start = std::chrono::steady_clock::now();
    QVERIFY(!facility->echo(address.toStdString(), kTimeout).has_value());
    QVERIFY2(seconds_since(start) < 2.0, "a refused address text must not wait");
  }

  void systemEcho_refusesBadTextsWithoutError() {
    for (const char* text : {"", " 127.0.0.1", "127.0.0.1 ", "127.0.0.1\n", "-c1"}) {
      try {
        QVERIFY(!icmp::system_echo().echo(text, kTimeout).has_value());
      } catch (const icmp::EchoUnavailable& unavailable) {
        // With no working method at all the shared facility throws. That says nothing about how
        // the text is handled, so the test is skipped rather than failed.
        QSKIP(unavailable.what());
      }
    }
  }

  void silentAddress_givesNullAfterTheTimeout_data() {
    QTest::addColumn<EchoMethod>("method");
    add_method_rows();
  }
  void silentAddress_givesNullAfterTheTimeout() {
    QFETCH(EchoMethod, method);
    // Checked first, because outside the namespace the silent address is an empty text, which is
    // refused at once instead of waited for.
    SKIP_UNLESS_IN_NAMESPACE();
    SKIP_UNLESS_USABLE(method);
    const auto facility = icmp::make_echo_facility(method);
    const auto start = std::chrono::steady_clock::now();
    QVERIFY(!facility->echo(silent_address().toStdString(), kTimeout).has_value());
    const double waited = seconds_since(start);
    // The limit lies a little under 0.3 s to allow for timer granularity. An echo that fails at
    // once, for example because sending was refused, is caught here.
    QVERIFY2(waited >= 0.25, qPrintable(QStringLiteral("gave up early, after %1 s").arg(waited)));
    QVERIFY2(waited < 2.0, qPrintable(QStringLiteral("waited %1 s for a 0.3 s time-out").arg(waited)));
    // The namespace itself is sound: loopback still answers.
    QVERIFY(facility->echo("127.0.0.1", kTimeout).has_value());
  }

  // A batch answers per address, in order: loopback addresses and names answer, texts that are
  // no address and (in the namespace) the silent address do not.
  void batch_answersEachAddressInItsPlace_data() {
    QTest::addColumn<EchoMethod>("method");
    add_method_rows();
  }
  void batch_answersEachAddressInItsPlace() {
    QFETCH(EchoMethod, method);
    SKIP_UNLESS_USABLE(method);
    const auto facility = icmp::make_echo_facility(method);
    std::vector<std::string> addresses{"127.0.0.1", " 127.0.0.1", "127.0.20.1", "-c1", "localhost", "127.0.20.1"};
    std::vector<bool> expected{true, false, true, false, true, true};
    if (in_namespace()) {
      // Both lists get the new entry at index 1, so they stay aligned: the expectation becomes
      // true, false, false, true, false, true, true.
      addresses.insert(addresses.begin() + 1, silent_address().toStdString());
      expected.insert(expected.begin() + 1, false);
    }
    const std::vector<std::optional<double>> answers = facility->echo_all(addresses, kTimeout);
    // Checked before the loop, which uses the same index in both lists.
    QCOMPARE(answers.size(), addresses.size());
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      QVERIFY2(answers[i].has_value() == expected[i], addresses[i].c_str());
    }
  }

  // The wait is for the batch, not for each address: twenty silent echoes one after another
  // would take six seconds.
  void batchOfSilentAddresses_waitsOnceForAll_data() {
    QTest::addColumn<EchoMethod>("method");
    add_method_rows();
  }
  void batchOfSilentAddresses_waitsOnceForAll() {
    QFETCH(EchoMethod, method);
    SKIP_UNLESS_IN_NAMESPACE();
    SKIP_UNLESS_USABLE(method);
    const auto facility = icmp::make_echo_facility(method);
    std::vector<std::string> addresses(20, silent_address().toStdString());
    // The one address that answers comes last, so a batch that gives up during the silent ones, or
    // mixes up the places, is noticed.
    addresses.push_back("127.0.0.1");
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::optional<double>> answers = facility->echo_all(addresses, kTimeout);
    const double waited = seconds_since(start);
    QVERIFY2(waited < 2.0, qPrintable(QStringLiteral("waited %1 s for one 0.3 s time-out").arg(waited)));
    QVERIFY2(waited >= 0.25, qPrintable(QStringLiteral("gave up early, after %1 s").arg(waited)));
    // Writing i + 1 < size() leaves out the last entry and does not wrap around if the list is
    // empty, as size() - 1 would.
    for (std::size_t i = 0; i + 1 < answers.size(); ++i) QVERIFY(!answers[i].has_value());
    QVERIFY(answers.back().has_value());
  }

  // A facility without a batch of its own (the ping command, Windows) sends side by side, but
  // never more than the bound at once.
  void defaultBatch_runsSideBySideWithinTheBound() {
    // Overrides echo alone, so echo_all is the one inherited from EchoFacility, which is what this
    // test measures.
    class SlowEcho : public EchoFacility {
     public:
      std::optional<double> echo(const std::string& address, double) override {
        const int now = ++in_flight;
        // Raises the maximum without a lock. With seen = 3 and now = 5, if another thread stores 4
        // first, the exchange fails, seen becomes 4 and the loop tries again; had it stored 6, the
        // loop would end.
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        // Holds each echo open long enough to overlap with others. Without the pause each could
        // finish before the next began, and the maximum might stay at 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Counted down before the throw, so a failing echo does not stay in the count.
        --in_flight;
        if (address == "fail") throw icmp::EchoUnavailable("cannot send");
        return address == "quiet" ? std::nullopt : std::optional<double>(0.005);
      }
      std::atomic<int> in_flight{0}, most{0};
    } slow;
    // Three times the bound, so a batch that started everything at once would exceed it. Indexes 7
    // and 9 are used below, so the bound must be at least 4, which gives 12 entries.
    std::vector<std::string> addresses(3 * icmp::kParallelEchoes, "answering");
    addresses[7] = "quiet";
    const auto answers = slow.echo_all(addresses, kTimeout);
    QCOMPARE(answers.size(), addresses.size());
    for (std::size_t i = 0; i < answers.size(); ++i) QCOMPARE(answers[i].has_value(), i != 7);
    QVERIFY2(slow.most > 1, "echoes went one after another");
    QVERIFY2(slow.most <= static_cast<int>(icmp::kParallelEchoes), "more echoes at once than the bound");

    addresses[9] = "fail";
    // One address that cannot be sent to makes the whole batch throw, and the exception has to
    // reach the caller even when the echo ran on another thread.
    QVERIFY_THROWS_EXCEPTION(icmp::EchoUnavailable, slow.echo_all(addresses, kTimeout));
  }

  // Raw sockets see every reply on the host: the silent sweep must not take the other's.
  void concurrentSweeps_eachGetOnlyTheirOwnReplies_data() {
    QTest::addColumn<EchoMethod>("method");
    add_method_rows();
  }
  void concurrentSweeps_eachGetOnlyTheirOwnReplies() {
    QFETCH(EchoMethod, method);
    SKIP_UNLESS_IN_NAMESPACE();
    SKIP_UNLESS_USABLE(method);
    // Both threads use this one facility, so the test also covers simultaneous calls on a single
    // object.
    const auto facility = icmp::make_echo_facility(method);
    const std::string silent = silent_address().toStdString();
    std::atomic<bool> silent_done{false};
    std::atomic<int> silent_answered{0}, answering_missed{0}, answering_echoes{0};

    std::thread silent_sweep([&] {
      // Four time-outs of 0.3 s keep this thread waiting for about 1.2 s while the other one draws
      // a steady stream of replies.
      for (int i = 0; i < 4; ++i) {
        if (facility->echo(silent, kTimeout).has_value()) ++silent_answered;
      }
      silent_done = true;
    });
    std::thread answering_sweep([&] {
      while (!silent_done) {
        if (!facility->echo("127.0.0.1", kTimeout).has_value()) ++answering_missed;
        ++answering_echoes;
      }
    });
    // The silent sweep is joined first because it sets the flag that ends the other loop. Both
    // joins come before the checks: a failing check returns, and destroying a thread that is still
    // joinable ends the program.
    silent_sweep.join();
    answering_sweep.join();
    QCOMPARE(silent_answered.load(), 0);
    QCOMPARE(answering_missed.load(), 0);
    // Shows that the sweeps really overlapped: more answering echoes were made than the four
    // silent ones.
    QVERIFY(answering_echoes > 4);
  }
};

// Starts a QCoreApplication without any GUI, so no display is needed.
QTEST_GUILESS_MAIN(IcmpEchoTest)
#include "tst_IcmpEcho.moc"
