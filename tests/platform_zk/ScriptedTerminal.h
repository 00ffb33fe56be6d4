#pragma once
// A fake terminal that plays a fixed script of hand-written bytes: for each step it reads one
// request (and checks it byte for byte when the step names it) and writes the step's replies.
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/zk/ZkFrame.h"

enum class Delivery { Whole, Split, Coalesced };

struct ScriptStep {
  zk::Bytes expect;                 // empty: any one request frame
  std::vector<zk::Bytes> replies;   // frames (or broken bytes) to send, in order
  bool close_after = false;
};

class ScriptedTerminal {
 public:
  ScriptedTerminal(const char* address, std::vector<ScriptStep> steps, Delivery delivery = Delivery::Whole);
  ~ScriptedTerminal();
  quint16 port() const { return port_; }
  // Waits for the script to end (the client closes or the script closes) and returns the first
  // mismatch, or "" when every request was as expected and every step was played.
  QString finish();

 private:
  void run();
  bool read_request(int fd, zk::Bytes& request);
  void send(int fd, const zk::Bytes& bytes);
  void fail(const QString& why);

  std::vector<ScriptStep> steps_;
  Delivery delivery_;
  int listen_fd_ = -1;
  quint16 port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  QString failure_;
};
