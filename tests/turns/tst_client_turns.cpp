// ClientTurns: the push cycle's turn is taken by one holder at a time, and the wait at the
// process's end lasts until the cycle (or pushed upload) and the sign-in in flight have ended, at
// most until its deadline, keeping the turns it got.
#include <QtTest>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "lib/core/ClientTurns.h"

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::chrono::milliseconds)

namespace {

enum class Held { cycle, sign_in };

std::timed_mutex& turn_of(ClientTurns& turns, Held held) {
  return held == Held::cycle ? turns.push_cycle() : turns.sign_in();
}

}  // namespace

Q_DECLARE_METATYPE(Held)

class ClientTurnsTest : public QObject {
  Q_OBJECT

 private slots:
  void oneCycleAtATime_theTurnsAreTheirOwner() {
    ClientTurns turns;
    ClientTurns other;
    std::unique_lock cycle(turns.push_cycle());
    // A pushed upload on its own thread waits; the sign-in and another owner's turns do not.
    auto upload = std::async(std::launch::async, [&] { return turns.push_cycle().try_lock_for(50ms); });
    QVERIFY(!upload.get());
    auto sign_in = std::async(std::launch::async, [&] {
      std::unique_lock held(turns.sign_in(), std::try_to_lock);
      return held.owns_lock();
    });
    QVERIFY(sign_in.get());
    auto elsewhere = std::async(std::launch::async, [&] {
      std::unique_lock held(other.push_cycle(), std::try_to_lock);
      return held.owns_lock();
    });
    QVERIFY(elsewhere.get());
  }

  void quiet_waitsForWhatIsInFlight_data() {
    QTest::addColumn<Held>("held");
    QTest::addColumn<std::chrono::milliseconds>("released_after");
    QTest::addColumn<bool>("reached");
    QTest::newRow("nothing in flight") << Held::cycle << 0ms << true;
    QTest::newRow("a cycle that ends in time") << Held::cycle << 300ms << true;
    QTest::newRow("a sign-in that ends in time") << Held::sign_in << 300ms << true;
    QTest::newRow("a cycle past the deadline") << Held::cycle << 2000ms << false;
    QTest::newRow("a sign-in past the deadline") << Held::sign_in << 2000ms << false;
  }
  void quiet_waitsForWhatIsInFlight() {
    QFETCH(Held, held);
    QFETCH(std::chrono::milliseconds, released_after);
    QFETCH(bool, reached);
    ClientTurns turns;
    std::promise<void> taken;
    std::thread in_flight;
    if (released_after > 0ms) {
      in_flight = std::thread([&] {
        std::unique_lock turn(turn_of(turns, held));
        taken.set_value();
        std::this_thread::sleep_for(released_after);
      });
      taken.get_future().wait();
    }
    const auto asked = std::chrono::steady_clock::now();
    ClientTurns::Quiet quiet = turns.wait_for_quiet(asked + 1000ms);
    const auto waited = std::chrono::steady_clock::now() - asked;
    qInfo("waited %lld ms",
          static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
    QCOMPARE(quiet.reached(), reached);
    if (reached) {
      // It waited for the one in flight, and nothing takes a turn while the end holds them.
      QVERIFY(waited >= released_after - 20ms);
      auto later = std::async(std::launch::async, [&] {
        return turns.push_cycle().try_lock_for(50ms) || turns.sign_in().try_lock_for(50ms);
      });
      QVERIFY(!later.get());
    } else {
      QVERIFY(waited >= 950ms);
      QVERIFY(waited < released_after);
    }
    if (in_flight.joinable()) in_flight.join();
  }
};

QTEST_GUILESS_MAIN(ClientTurnsTest)
#include "tst_client_turns.moc"
