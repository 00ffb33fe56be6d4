#pragma once
// One blocking HTTP(S) exchange, from any thread, with certificate verification.
#include <QByteArray>
#include <QUrl>

#include <cstdint>
#include <stdexcept>

namespace http {

// The request could not be sent or no whole reply came (resolution, connection, certificate,
// transport failure, time limit).
class TransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reply's body passed Request::max_reply_bytes (or its Content-Length said it would); nothing
// beyond the limit was read. The message names the limit: "reply too large (over 64 MiB)".
class ReplyTooLarge : public TransportError {
 public:
  using TransportError::TransportError;
};

// No reply of the service comes near this; a body past it is not one of them.
inline constexpr std::int64_t kMaxReplyBytes = std::int64_t{64} * 1024 * 1024;

struct Request {
  QUrl url;
  QByteArray method = "POST";  // any verb; GET carries the body too
  QByteArray body;
  QByteArray content_type = "application/json";
  int timeout_ms = 30000;                         // total time limit for the whole exchange
  std::int64_t max_reply_bytes = kMaxReplyBytes;  // the body is read up to this many bytes, no more
};

struct Response {
  int status = 0;
  QByteArray body;
};

// Sends `request` and waits for the whole reply; throws TransportError on failure, ReplyTooLarge
// (aborted at once) for a body over the limit. HTTPS uses the process's default SSL
// configuration, verification always on.
Response send(const Request& request);

}  // namespace http
