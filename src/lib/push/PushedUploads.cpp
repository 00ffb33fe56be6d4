/*
 * Runs uploads on one thread that sleeps until the due time UploadPacing gives. arrived() notes a
 * batch under the mutex and wakes the thread, which then works out its wait again.
 */
#include "lib/push/PushedUploads.h"

namespace push {

PushedUploads::PushedUploads(Upload upload, UploadPacing::Clock::duration interval)
    : upload_(std::move(upload)), pacing_(interval), thread_([this] { run(); }) {}

PushedUploads::~PushedUploads() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void PushedUploads::arrived() {
  {
    std::lock_guard lock(mutex_);
    pacing_.arrived(UploadPacing::Clock::now());
  }
  wake_.notify_all();
}

void PushedUploads::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopping_) return;
    const auto due = pacing_.due();
    if (!due) {
      wake_.wait(lock);
      continue;
    }
    if (UploadPacing::Clock::now() < *due) {
      wake_.wait_until(lock, *due);
      continue;
    }
    // Clears the due time before the upload runs, so a batch arriving during it sets a new one
    // instead of joining an upload that may have missed it.
    pacing_.started(UploadPacing::Clock::now());
    lock.unlock();
    // Runs unlocked: the function it gets locks the same mutex, and arrived() must not wait for an
    // upload.
    upload_([this] {
      std::lock_guard stop_lock(mutex_);
      return stopping_;
    });
    lock.lock();
  }
}

}  // namespace push
