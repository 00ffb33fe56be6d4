#pragma once
// An echo facility that sends nothing: it answers from a table, records every call, notices
// overlapping calls and can fail at a chosen call.
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/icmp/IcmpEcho.h"

class FakeEcho : public icmp::EchoFacility {
 public:
  struct Call {
    std::string address;
    double timeout;
  };

  explicit FakeEcho(std::set<std::string> answering, int fail_at_call = -1)
      : answering_(std::move(answering)), fail_at_call_(fail_at_call) {}

  std::optional<double> echo(const std::string& address, double timeout_seconds) override {
    if (in_call_.fetch_add(1) != 0) overlapped_ = true;
    calls_.push_back({address, timeout_seconds});
    // Long enough that a second echo started alongside would be caught in the middle.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool fail = static_cast<int>(calls_.size()) - 1 == fail_at_call_;
    in_call_.fetch_sub(1);
    if (fail) throw icmp::EchoUnavailable("no way to send an echo");
    if (answering_.count(address) == 0) return std::nullopt;
    return 0.001;
  }

  const std::vector<Call>& calls() const { return calls_; }
  bool overlapped() const { return overlapped_; }

 private:
  std::set<std::string> answering_;
  int fail_at_call_;
  std::vector<Call> calls_;
  std::atomic<int> in_call_{0};
  std::atomic<bool> overlapped_{false};
};
