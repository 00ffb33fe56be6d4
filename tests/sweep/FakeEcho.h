/*
 * Lets a test decide which addresses answer and look afterwards at what was asked. Single echoes
 * and batches share the answering set and the failing index, but are counted and recorded
 * separately; an answer is a fixed 0.001.
 */
#pragma once
// An echo facility that sends nothing: it answers from a table, records every call (a batch as
// one call of its addresses) and can fail at a chosen call.
#include <optional>
#include <set>
#include <string>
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
    calls_.push_back({address, timeout_seconds});
    // Counted from 0 and recorded before the throw, so the failing call shows in calls(). The
    // default of -1 matches no index.
    const bool fail = static_cast<int>(calls_.size()) - 1 == fail_at_call_;
    if (fail) throw icmp::EchoUnavailable("no way to send an echo");
    if (answering_.count(address) == 0) return std::nullopt;
    return 0.001;
  }

  std::vector<std::optional<double>> echo_all(const std::vector<std::string>& addresses,
                                              double timeout_seconds) override {
    // A batch is recorded only past this check: with fail_at_call 1 the first batch is kept, the
    // second throws and batches() still holds one.
    if (static_cast<int>(batches_.size()) == fail_at_call_) throw icmp::EchoUnavailable("no way to send an echo");
    batches_.push_back({addresses, timeout_seconds});
    std::vector<std::optional<double>> answers;
    for (const auto& address : addresses) {
      answers.push_back(answering_.count(address) ? std::optional<double>(0.001) : std::nullopt);
    }
    return answers;
  }

  struct Batch {
    std::vector<std::string> addresses;
    double timeout;
  };

  const std::vector<Call>& calls() const { return calls_; }
  const std::vector<Batch>& batches() const { return batches_; }

 private:
  std::set<std::string> answering_;
  int fail_at_call_;
  std::vector<Call> calls_;
  std::vector<Batch> batches_;
};
