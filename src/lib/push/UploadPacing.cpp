#include "lib/push/UploadPacing.h"

#include <algorithm>

namespace push {

void UploadPacing::arrived(Clock::time_point now) {
  if (due_) return;  // joins the upload already waiting
  due_ = last_start_ ? std::max(now, *last_start_ + interval_) : now;
}

void UploadPacing::started(Clock::time_point now) {
  last_start_ = now;
  due_.reset();
}

}  // namespace push
