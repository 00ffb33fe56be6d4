#pragma once
// The thread that uploads pushed punches, paced by UploadPacing. `upload` runs on this object's
// own thread, never on a request's; it is expected to take the push cycle's turn itself (the
// process's ClientTurns::push_cycle(), as PushReceiverHost does), so that it never runs beside a
// push cycle.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "lib/push/UploadPacing.h"

namespace push {

class PushedUploads {
 public:
  // `upload` gets a function that tells whether the owner is stopping (to give up waiting for
  // the push cycle's turn).
  using Upload = std::function<void(const std::function<bool()>& stopping)>;

  explicit PushedUploads(Upload upload, UploadPacing::Clock::duration interval = kPushedUploadInterval);
  ~PushedUploads();  // waits for an upload under way
  PushedUploads(const PushedUploads&) = delete;
  PushedUploads& operator=(const PushedUploads&) = delete;

  // From any thread: punches were stored.
  void arrived();

 private:
  void run();

  Upload upload_;
  UploadPacing pacing_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace push
