#pragma once
// A stand-in for the service that answers every request with a hostile reply: plain http on a
// loopback address, served from a thread of its own so that it keeps writing while the client
// under test blocks. It counts the body bytes it handed to the connection, which bounds what the
// client can have received.
#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>

class HostileService {
 public:
  enum class Body {
    endless,          // no length, the body just goes on
    endless_chunked,  // chunked transfer, one chunk after another, no last chunk
    declared_huge,    // Content-Length of 100 GiB, then the body goes on
    fixed,            // `fixed_body` with its Content-Length, then the connection closes
  };

  struct Plan {
    Body body = Body::endless;
    QByteArray fixed_body{};
    int status = 200;  // the reply's HTTP status
    // An endless body stops (and the connection closes) after this many bytes, so that a client
    // without a limit of its own cannot take the machine's memory.
    std::int64_t give_up_after = std::int64_t{192} * 1024 * 1024;
  };

  explicit HostileService(Plan plan, const QString& address = "127.0.30.7");
  ~HostileService();  // stops the thread and every connection

  bool ready() const { return port_ != 0; }
  QString url() const;  // "http://ADDRESS:PORT/"
  // Body bytes written so far, over all connections.
  std::int64_t body_bytes_written() const { return written_.load(); }
  // Connections that ended, by either side.
  int connections_closed() const { return closed_.load(); }

  // The most that can be on its way between the two ends when the client stops reading: the
  // kernel's largest socket buffers (receive and send, from /proc), the few MiB that the
  // programs at both ends keep unsent or unread. Written minus this was taken in by the client.
  static std::int64_t most_in_flight();

 private:
  class Thread;
  Plan plan_;
  QString address_;
  quint16 port_ = 0;
  std::atomic<std::int64_t> written_{0};
  std::atomic<int> closed_{0};
  Thread* thread_ = nullptr;
};
