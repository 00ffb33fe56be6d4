/*
 * Lets one thread at a time visit a terminal address. take_turn waits until the address is free or
 * already held by the calling thread, raises its depth and returns a Turn; destroying the Turn
 * calls release, which lowers the depth and wakes the waiters. One mutex guards all addresses.
 * Entries are never erased, so a remembered transport outlasts the turns.
 */
#include "lib/zklib/TerminalSessions.h"

namespace {

// The calling thread's token, made on its first turn; the thread's own reference ends with it.
const std::shared_ptr<const TerminalSessions::Holder>& this_thread_holder() {
  // Holders are compared by pointer. The reference kept in an address entry stops the token's
  // memory from being reused for another thread's token.
  thread_local const std::shared_ptr<const TerminalSessions::Holder> holder =
      std::make_shared<const TerminalSessions::Holder>();
  return holder;
}

}  // namespace

TerminalSessions::TerminalSessions(std::chrono::milliseconds wait_limit) : wait_limit_(wait_limit) {}

TerminalSessions::Turn::Turn(std::shared_ptr<TerminalSessions> owner, std::string address)
    : owner_(std::move(owner)), address_(std::move(address)) {}

// owner_ keeps the sessions object alive until this call, even if its creator has let go of it.
TerminalSessions::Turn::~Turn() { owner_->release(address_); }

std::unique_ptr<TerminalSessions::Turn> TerminalSessions::take_turn(const std::string& address) {
  return take_turn(address, {});
}

std::unique_ptr<TerminalSessions::Turn> TerminalSessions::take_turn(
    const std::string& address, const std::function<void(const std::string& activity)>& waiting) {
  std::shared_ptr<TerminalSessions> self = shared_from_this();
  const std::shared_ptr<const Holder>& me = this_thread_holder();
  const auto give_up = std::chrono::steady_clock::now() + wait_limit_;
  std::unique_lock lock(mutex_);
  // This reference stays good while the mutex is released below, because map entries don't move
  // and none is erased.
  Address& entry = addresses_[address];
  const auto free = [&] { return entry.depth == 0 || entry.holder == me; };
  while (!free()) {
    const auto now = std::chrono::steady_clock::now();
    // Checked only while the address is taken: a free one is granted even after the deadline, and
    // a limit of 0 means a single try.
    if (now >= give_up) return nullptr;
    if (waiting) {
      // Copied under the lock, since the holder may change it while the callback runs. The
      // callback runs unlocked so that it doesn't hold up other visits.
      const std::string activity = entry.activity;
      lock.unlock();
      waiting(activity);
      lock.lock();
      // A release during the callback woke nobody here, so without this test the thread would
      // sleep although the address is free.
      if (free()) break;
    }
    // Wakes after a second at the latest, to report again, but not beyond the deadline.
    released_.wait_until(lock, std::min(give_up, now + std::chrono::seconds(1)));
  }
  entry.holder = me;
  ++entry.depth;
  lock.unlock();
  return std::make_unique<Turn>(std::move(self), address);
}

void TerminalSessions::set_activity(const std::string& address, std::string activity) {
  std::lock_guard lock(mutex_);
  addresses_[address].activity = std::move(activity);
}

void TerminalSessions::release(const std::string& address) {
  {
    std::lock_guard lock(mutex_);
    Address& entry = addresses_[address];
    // With two nested turns the first release only takes the depth from 2 to 1, and the thread
    // keeps the address.
    if (entry.depth > 0 && --entry.depth == 0) {
      entry.holder.reset();
      entry.activity.clear();
    }
  }
  // Waiters for all addresses share this condition, so waking just one could pick a thread waiting
  // for another address.
  released_.notify_all();
}

zk::TransportKind TerminalSessions::transport_for(const std::string& address) const {
  std::lock_guard lock(mutex_);
  const auto found = addresses_.find(address);
  return found == addresses_.end() ? zk::TransportKind::tcp : found->second.transport;
}

void TerminalSessions::remember(const std::string& address, zk::TransportKind transport) {
  std::lock_guard lock(mutex_);
  addresses_[address].transport = transport;
}

int TerminalSessions::holders(const std::string& address) const {
  std::lock_guard lock(mutex_);
  const auto found = addresses_.find(address);
  return found == addresses_.end() ? 0 : found->second.depth;
}
