#pragma once
// The client's visits to terminals, for everything in one process that talks to them (device
// list, push cycle, probe): one session per address at a time, and the transport that last
// worked there. Its owner creates one and hands it to every ZkLib; it is not a global.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/zk/ZkClient.h"

class TerminalSessions : public std::enable_shared_from_this<TerminalSessions> {
 public:
  // A wait for an address longer than `wait_limit` gives up (a visit holds a terminal at most
  // for the read limit of its log, 10 min by default).
  explicit TerminalSessions(std::chrono::milliseconds wait_limit = std::chrono::minutes(12));

  // Who takes turns: one per thread, made when the thread first takes a turn. An address holds
  // its holder's token for as long as a turn there lasts, so a thread that ends while holding a
  // turn leaves its token behind, and a new thread (which may get the ended one's id) never
  // passes for the holder.
  struct Holder {};

  // The calling visit's turn at one address, until destroyed (on any thread).
  class Turn {
   public:
    Turn(std::shared_ptr<TerminalSessions> owner, std::string address);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    std::shared_ptr<TerminalSessions> owner_;
    std::string address_;
  };

  // Waits until no other thread holds `address`, then holds it; null when the wait went beyond
  // the limit. The thread that holds an address may take it again (turns nest): one thread
  // never waits for itself. The object must be owned by a shared_ptr.
  std::unique_ptr<Turn> take_turn(const std::string& address);
  // The same, telling `waiting` about once a second while it waits what the holder is doing (see
  // set_activity; "" when it said nothing).
  std::unique_ptr<Turn> take_turn(const std::string& address,
                                  const std::function<void(const std::string& activity)>& waiting);

  // What the visit holding `address` is doing ("preparing the log", "1,200 of 5,000 records"),
  // for a visit that waits for it; cleared when the last turn there ends.
  void set_activity(const std::string& address, std::string activity);

  // The transport that worked last at `address`; TCP when none did yet.
  zk::TransportKind transport_for(const std::string& address) const;
  void remember(const std::string& address, zk::TransportKind transport);

  // Visits holding `address` now (0 or more nested turns of one thread), for tests.
  int holders(const std::string& address) const;

 private:
  struct Address {
    std::shared_ptr<const Holder> holder;  // null when nobody holds the address
    int depth = 0;
    std::string activity;
    zk::TransportKind transport = zk::TransportKind::tcp;
  };
  void release(const std::string& address);

  std::chrono::milliseconds wait_limit_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::map<std::string, Address> addresses_;
};
