#pragma once
// One blocking HTTP(S) exchange, from any thread, with certificate verification.
#include <QByteArray>
#include <QUrl>

#include <stdexcept>

namespace http {

// The request could not be sent or no whole reply came (resolution, connection, certificate,
// transport failure, time limit).
class TransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Request {
  QUrl url;
  QByteArray method = "POST";  // any verb; GET carries the body too
  QByteArray body;
  QByteArray content_type = "application/json";
  int timeout_ms = 30000;      // total time limit for the whole exchange
};

struct Response {
  int status = 0;
  QByteArray body;
};

// Sends `request` and waits for the whole reply; throws TransportError on failure. HTTPS uses
// the process's default SSL configuration, verification always on.
Response send(const Request& request);

}  // namespace http
