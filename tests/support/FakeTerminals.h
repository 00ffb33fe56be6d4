#pragma once
// Terminals behind a fake connector, for workers under test: each address connects (with a
// serial, a name and a log), refuses, or fails one of its queries. Every step is written to a
// shared log, with the thread it ran on.
#include <QThread>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/zk/ZkClient.h"

struct FakeTerminal {
  enum class Fails { nothing, name, serial, name_not_zk, attendance };
  bool refuses = false;
  std::string serial = "FAKE0001";
  std::string name = "Fake";
  Fails fails = Fails::nothing;
  std::vector<zk::AttendanceRecord> log;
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
    terminals_[address].log.push_back({user_id, t});
  }

  void clear() {
    std::lock_guard lock(mutex_);
    terminals_.clear();
    steps_.clear();
    threads_.clear();
  }

  zk::Connector connector() {
    return [this](const zk::Options& options) -> std::unique_ptr<zk::Connection> {
      log("connect " + options.address);
      const auto found = terminals_.find(options.address);
      if (found == terminals_.end() || found->second.refuses) throw zk::Error("connection refused");
      return std::make_unique<Connection>(*this, options.address, found->second);
    };
  }

  std::vector<std::string> steps() const {
    std::lock_guard lock(mutex_);
    return steps_;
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

    std::string get_device_name() override {
      owner_.log("name " + address_);
      if (terminal_.fails == FakeTerminal::Fails::name) throw zk::Error("no reply to the name query");
      if (terminal_.fails == FakeTerminal::Fails::name_not_zk) throw std::logic_error("unexpected");
      return terminal_.name;
    }
    std::string get_serialnumber() override {
      owner_.log("serial " + address_);
      if (terminal_.fails == FakeTerminal::Fails::serial) throw zk::Error("no reply to the serial query");
      return terminal_.serial;
    }
    std::vector<zk::AttendanceRecord> get_attendance() override {
      owner_.log("attendance " + address_);
      if (terminal_.fails == FakeTerminal::Fails::attendance) throw zk::Error("connection dropped");
      return terminal_.log;
    }
    std::size_t get_attendance_count() override { return terminal_.log.size(); }
    zk::Timestamp get_time() override { return zk::Timestamp{2024, 1, 1, 0, 0, 0}; }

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

  std::map<std::string, FakeTerminal> terminals_;
  mutable std::mutex mutex_;
  std::vector<std::string> steps_;
  std::vector<QThread*> threads_;
};
