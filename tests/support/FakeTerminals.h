#pragma once
// Terminals in memory, for workers under test: each address holds a log, refuses, or fails.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZkClient.h"

struct FakeTerminal {
  std::string name = "Fake";
  std::string serial = "FAKE0001";
  std::vector<zk::AttendanceRecord> log;
  bool refuse = false;           // connect fails
  bool fail_attendance = false;  // the log read fails midway
  bool fail_name = false;
  bool fail_serial = false;
};

class FakeTerminals {
 public:
  void add(const std::string& address, FakeTerminal terminal) { terminals_[address] = std::move(terminal); }

  // Adds a punch "YYYY-MM-DD HH:MM:SS" for `user_id` to the log at `address`.
  void punch(const std::string& address, const std::string& user_id, const std::string& when) {
    zk::Timestamp t;
    std::sscanf(when.c_str(), "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second);
    terminals_[address].log.push_back({user_id, t});
  }

  FakeTerminal& at(const std::string& address) { return terminals_[address]; }

  void clear() {
    std::lock_guard lock(mutex_);
    terminals_.clear();
    calls_.clear();
  }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  zk::Connector connector() {
    return [this](const zk::Options& options) -> std::unique_ptr<zk::Connection> {
      record("connect " + options.address);
      const auto it = terminals_.find(options.address);
      if (it == terminals_.end() || it->second.refuse) throw zk::Error("refused");
      return std::make_unique<Session>(this, options.address, it->second);
    };
  }

 private:
  class Session : public zk::Connection {
   public:
    Session(FakeTerminals* owner, std::string address, const FakeTerminal& terminal)
        : owner_(owner), address_(std::move(address)), terminal_(terminal) {}
    std::string get_device_name() override {
      owner_->record("name " + address_);
      if (terminal_.fail_name) throw zk::Error("name failed");
      return terminal_.name;
    }
    std::string get_serialnumber() override {
      owner_->record("serial " + address_);
      if (terminal_.fail_serial) throw zk::Error("serial failed");
      return terminal_.serial;
    }
    std::vector<zk::AttendanceRecord> get_attendance() override {
      owner_->record("attendance " + address_);
      if (terminal_.fail_attendance) throw zk::Error("connection dropped");
      return terminal_.log;
    }

   private:
    FakeTerminals* owner_;
    std::string address_;
    FakeTerminal terminal_;
  };

  void record(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }

  std::map<std::string, FakeTerminal> terminals_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};
