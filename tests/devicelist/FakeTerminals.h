/*
 * Answers terminal queries from a fixed map and records the calls, so that a test can check their
 * order and thread afterwards. The connector looks the address up at each connect and hands out a
 * connection with its own copy of the entry. Steps are logged before a failure is thrown, so a
 * failed query still shows, whereas a refused connect has no release.
 */
#pragma once
// Terminals behind a fake connector: each address connects (with a serial and a name), refuses,
// or fails one of its queries. Every step is written to a shared log, with the thread it ran on.
#include <QThread>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZkClient.h"

struct FakeTerminal {
  enum class Fails { nothing, name, serial, name_not_zk };
  bool refuses = false;
  std::string serial;
  std::string name;
  Fails fails = Fails::nothing;
};

class FakeTerminals {
 public:
  explicit FakeTerminals(std::map<std::string, FakeTerminal> terminals) : terminals_(std::move(terminals)) {}

  zk::Connector connector() {
    // The connector and its connections point back to this object, which must outlive them.
    return [this](const zk::Options& options) -> std::unique_ptr<zk::Connection> {
      log("connect " + options.address);
      const auto found = terminals_.find(options.address);
      // An address missing from the map is refused like one marked as refusing.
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
    // The release is logged when the connection's owner destroys it, which shows when a terminal
    // is let go.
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
    // Gives no records and leaves no entry in the log.
    std::vector<zk::AttendanceRecord> get_attendance() override { return {}; }

   private:
    FakeTerminals& owner_;
    std::string address_;
    FakeTerminal terminal_;
  };

  void log(const std::string& step) {
    std::lock_guard lock(mutex_);
    // Both lists grow under one lock, so equal positions in steps() and threads() belong to the
    // same step.
    steps_.push_back(step);
    threads_.push_back(QThread::currentThread());
  }

  std::map<std::string, FakeTerminal> terminals_;
  mutable std::mutex mutex_;
  std::vector<std::string> steps_;
  std::vector<QThread*> threads_;
};
