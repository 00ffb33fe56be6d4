#pragma once
// What one exchange with the service came to: the sign-in and the push read the same answer.
#include <optional>
#include <string>

#include "platform/json/JsonText.h"

struct RemoteResult {
  bool success = false;
  std::string title;
  std::optional<jsontext::Json> data;  // the whole reply, only when success
  // The service answered with a JSON reply of one of its four types, whatever it said: the body
  // reached it. False for failures in transit and for bodies that are not such a reply.
  bool reached_service = false;
  // The service's reply type ("success", "noUpdate", "error", "view") when it answered; "" otherwise.
  std::string reply_type;
  // Why no reply of the service was had, in words for the operator ("no reply from the service:
  // Connection refused", "the reply is not the service's (HTTP 502)"); "" when the service
  // answered with one of its replies.
  std::string cause;
  // The HTTP status of the reply; 0 when none came. A status other than 2xx is never a success,
  // whatever the body says: the body's texts are still read and shown.
  int http_status = 0;
};
