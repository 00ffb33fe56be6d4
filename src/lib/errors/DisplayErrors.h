#pragma once
// Writes one message per field into the QLabel named "<field>_error" inside the window `ui`.
#include "lib/imports/Params.h"

class DisplayErrors {
 public:
  // params holds `errors` (field -> list of messages), `inputs` (field names to visit; null or
  // empty means none) and `ui` (the window holding the labels).
  explicit DisplayErrors(const Params& params);

  // Fields named in inputs get the first message of their entry, or an empty label when errors
  // has none for them. Throws std::invalid_argument at an entry that is an empty list (labels
  // bound before it keep their texts) and for inputs that are not a list of names. GUI thread only.
  void bind_error();

 private:
  Params params_;
};
