// The session's requests and waits: one request at a time, its answer told apart from late
// frames of earlier requests and from the terminal's event frames, which neither count as stale
// nor keep a wait open. Over UDP an unanswered request goes again with the same reply number,
// which the terminal answers by repeating its reply.
#include <algorithm>

#include "platform/zk/ZkCodes.h"
#include "platform/zk/ZkReasons.h"
#include "platform/zk/ZkSession.h"

namespace zk {
namespace {

constexpr int kMaxSkippedFrames = 64;
constexpr auto kResendAfter = std::chrono::milliseconds(1000);
constexpr int kResends = 3;
// A preparation that takes longer than this is shown as such.
constexpr auto kPreparingNotice = std::chrono::milliseconds(1000);

}  // namespace

bool Session::datagrams() const { return transport_->kind() == TransportKind::udp; }

void Session::send_request(std::uint16_t command, const Bytes& data) {
  current_reply_ = next_reply_++;
  packet_ = encode_packet(command, session_id_, current_reply_, data);
  transport_->send(packet_, Clock::now() + silence_);
}

Wait Session::next_frame(const WaitPlan& plan) {
  const auto started = Clock::now();
  const auto until = started + plan.silence;
  const bool resending = plan.resend && datagrams();
  // Every resend fits the wait, however short a silence limit is set.
  const auto resend_after = std::min<Clock::duration>(kResendAfter, plan.silence / (kResends + 1));
  auto next_resend = started + resend_after;
  int resends = 0;
  bool announced = !plan.announce_preparing;
  const auto notice = started + std::min<Clock::duration>(kPreparingNotice, plan.silence);
  int skipped = 0;
  for (;;) {
    auto now = Clock::now();
    if (now >= until) {
      resent_unanswered_ = resends > 0;
      return Wait::silence;
    }
    auto wake = until;
    if (resending && resends < kResends) wake = std::min(wake, next_resend);
    if (!announced) wake = std::min(wake, notice);
    const Wait outcome = transport_->receive(reply_, wake - now, deadline_);
    if (outcome == Wait::deadline) return Wait::deadline;
    if (outcome == Wait::silence) {
      now = Clock::now();
      if (!announced && now >= notice) {
        announced = true;
        report_progress(0, kPreparingLog);
      }
      if (resending && resends < kResends && now >= next_resend) {
        ++resends;
        transport_->send(packet_, now + silence_);
        next_resend = now + resend_after;
      }
      continue;
    }
    if (reply_.command == code::kRealTimeEvent) continue;
    if (reply_.reply == current_reply_) return Wait::done;
    const bool older = static_cast<std::uint16_t>(current_reply_ - reply_.reply) < 0x8000;
    if (!older)
      throw Error("terminal answered out of sequence (reply " + std::to_string(reply_.reply) + ", expected " +
                      std::to_string(current_reply_) + ")",
                  Failure::malformed);
    if (++skipped > kMaxSkippedFrames) throw Error("terminal keeps sending stale frames", Failure::malformed);
  }
}

void Session::wait_failed(Wait outcome) const {
  if (outcome == Wait::deadline) {
    const std::string why = "read limit of " + reason::duration_text(read_limit_ms_) + " reached";
    throw Error(log_.active ? reason::stopped_after(records_so_far(), log_.total, why) : why, Failure::timed_out);
  }
  // Over UDP a terminal that answered before and now leaves a request unanswered however often
  // it goes is one whose datagrams are being lost.
  const bool lost = datagrams() && resent_unanswered_ && session_created_;
  if (log_.active) {
    const std::string why = lost ? reason::kDatagramsLost : "no data for " + reason::duration_text(silence_ms_);
    throw Error(reason::stopped_after(records_so_far(), log_.total, why), Failure::timed_out);
  }
  throw Error(lost ? reason::kDatagramsLost : reason::kTimedOut, Failure::timed_out);
}

const Packet& Session::await_reply(const WaitPlan& plan) {
  const Wait outcome = next_frame(plan);
  if (outcome != Wait::done) wait_failed(outcome);
  return reply_;
}

const Packet& Session::exchange(std::uint16_t command, const Bytes& data) {
  send_request(command, data);
  return await_reply({silence_, true});
}

}  // namespace zk
