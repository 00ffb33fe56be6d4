#pragma once
// Terminals behind a fake connector, for workers under test: each address connects (with a
// serial, a name and a log), refuses, or fails one of its queries. Every step is written to a
// shared log, with the thread it ran on. Connections may be opened from several threads at once.
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/zk/ZkClient.h"

struct FakeTerminal {
  // serial_not_offered: firmware without the serial-number option.
  enum class Fails { nothing, name, serial, serial_not_offered, name_not_zk, attendance, attendance_not_zk };
  bool refuses = false;
  std::string serial = "FAKE0001";
  std::string name = "Fake";
  Fails fails = Fails::nothing;
  std::vector<zk::AttendanceRecord> log{};  // empty unless a test adds punches
  std::size_t capacity = 0;                 // when not 0, a punch beyond it drops the oldest record
  bool zero_counts = false;                 // firmware that reports a count of 0 whatever it holds
};

class FakeTerminals {
 public:
  FakeTerminals() = default;
  explicit FakeTerminals(std::map<std::string, FakeTerminal> terminals) : terminals_(std::move(terminals)) {}

  FakeTerminal& at(const std::string& address) { return terminals_[address]; }

  // Adds a punch "YYYY-MM-DD HH:MM:SS" for `user_id` to the log at `address`.
  void punch(const std::string& address, const std::string& user_id, const std::string& when) {
    zk::Timestamp t;
    std::sscanf(when.c_str(), "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second);
    FakeTerminal& terminal = terminals_[address];
    terminal.log.push_back({user_id, t});
    if (terminal.capacity && terminal.log.size() > terminal.capacity)
      terminal.log.erase(terminal.log.begin(), terminal.log.end() - static_cast<std::ptrdiff_t>(terminal.capacity));
  }

  void clear() {
    std::lock_guard lock(mutex_);
    terminals_.clear();
    steps_.clear();
    threads_.clear();
    gate_ = 0;
    most_reading_ = 0;
    held_.clear();
    gate_open_.notify_all();
  }

  // Every log read waits until `readers` reads are under way at once (at most 5 s), so that a
  // test sees whether reads overlap.
  void hold_reads_until(std::size_t readers) {
    std::lock_guard lock(mutex_);
    gate_ = readers;
  }
  std::size_t most_reads_at_once() const {
    std::lock_guard lock(mutex_);
    return most_reading_;
  }

  // A log read at `address` does not end until it is let go (a terminal that drips its log):
  // the test decides when, no time passes by itself.
  void hold_log(const std::string& address) {
    std::lock_guard lock(mutex_);
    held_.insert(address);
  }
  void let_go(const std::string& address) {
    std::lock_guard lock(mutex_);
    held_.erase(address);
    gate_open_.notify_all();
  }

  zk::Connector connector() {
    return [this](const zk::Options& options) -> std::unique_ptr<zk::Connection> {
      log("connect " + options.address);
      std::unique_lock lock(mutex_);
      const auto found = terminals_.find(options.address);
      if (found == terminals_.end() || found->second.refuses)
        throw zk::Error("connection refused", zk::Failure::refused);
      FakeTerminal copy = found->second;
      lock.unlock();
      auto connection = std::make_unique<Connection>(*this, options.address, std::move(copy));
      connection->on_progress = options.on_progress;
      return connection;
    };
  }

  std::vector<std::string> steps() const {
    std::lock_guard lock(mutex_);
    return steps_;
  }
  // How often `step` ("attendance t1") was taken.
  std::size_t count(const std::string& step) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(steps_.begin(), steps_.end(), step));
  }
  std::vector<QThread*> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  class Connection : public zk::Connection {
   public:
    Connection(FakeTerminals& owner, std::string address, FakeTerminal terminal)
        : owner_(owner), address_(std::move(address)), terminal_(std::move(terminal)) {}
    ~Connection() override { owner_.log("release " + address_); }

    std::function<void(std::size_t, std::size_t)> on_progress;  // told when the whole log is read

    std::string get_device_name() override {
      owner_.log("name " + address_);
      if (terminal_.fails == FakeTerminal::Fails::name) throw zk::Error("no reply to the name query");
      if (terminal_.fails == FakeTerminal::Fails::name_not_zk) throw std::logic_error("unexpected");
      return terminal_.name;
    }
    std::string get_serialnumber() override {
      owner_.log("serial " + address_);
      if (terminal_.fails == FakeTerminal::Fails::serial) throw zk::Error("no reply to the serial query");
      if (terminal_.fails == FakeTerminal::Fails::serial_not_offered)
        throw zk::Error("terminal has no serial number", zk::Failure::not_offered);
      return terminal_.serial;
    }
    std::vector<zk::AttendanceRecord> get_attendance() override {
      owner_.log("attendance " + address_);
      owner_.wait_at_gate();
      owner_.wait_while_held(address_);
      if (terminal_.fails == FakeTerminal::Fails::attendance)
        throw zk::Error("stopped after 2 of 5 records: no data for 5 s", zk::Failure::timed_out);
      if (terminal_.fails == FakeTerminal::Fails::attendance_not_zk) throw std::bad_alloc();
      if (on_progress) on_progress(terminal_.log.size(), terminal_.log.size());
      return terminal_.log;
    }
    std::size_t get_attendance_count() override {
      owner_.log("count " + address_);
      return terminal_.zero_counts ? 0 : terminal_.log.size();
    }
    zk::Timestamp get_time() override { return zk::Timestamp{2024, 3, 5, 17, 7, 42}; }

   private:
    FakeTerminals& owner_;
    std::string address_;
    FakeTerminal terminal_;
  };

  void log(const std::string& step) {
    std::lock_guard lock(mutex_);
    steps_.push_back(step);
    threads_.push_back(QThread::currentThread());
  }

  void wait_at_gate() {
    std::unique_lock lock(mutex_);
    ++reading_;
    most_reading_ = std::max(most_reading_, reading_);
    gate_open_.notify_all();
    gate_open_.wait_for(lock, std::chrono::seconds(5), [this] { return reading_ >= gate_ || most_reading_ >= gate_; });
    --reading_;
  }

  void wait_while_held(const std::string& address) {
    std::unique_lock lock(mutex_);
    gate_open_.wait(lock, [&] { return held_.count(address) == 0; });
  }

  std::map<std::string, FakeTerminal> terminals_;
  std::set<std::string> held_;
  mutable std::mutex mutex_;
  std::condition_variable gate_open_;
  std::size_t gate_ = 0;
  std::size_t reading_ = 0;
  std::size_t most_reading_ = 0;
  std::vector<std::string> steps_;
  std::vector<QThread*> threads_;
};
