/*
 * Serves HTTP replies with a fixed, endless or falsely declared body and counts the bytes written
 * and the connections closed. The server and its sockets live on a thread with its own event loop,
 * and the constructor blocks until that thread reports its port. Each connection gets an object
 * that waits for the request's head, answers, and then refills the socket whenever bytes have left
 * it. The counters are atomic because that thread changes them while others may read them.
 */
#include "support/HostileService.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <future>

namespace {

constexpr qint64 kPiece = 256 * 1024;          // one write of an endless body
constexpr qint64 kUnsentAtMost = 1024 * 1024;  // what may wait in the socket before the next write

// One accepted connection: waits for the end of the request's head, then answers as planned.
class Answer : public QObject {
 public:
  // The socket is the parent, so deleting it after the disconnect deletes this object too.
  Answer(QTcpSocket* socket, const HostileService::Plan& plan, std::atomic<std::int64_t>& written,
         std::atomic<int>& closed)
      : QObject(socket), socket_(socket), plan_(plan), written_(written), closed_(closed) {
    connect(socket, &QTcpSocket::readyRead, this, [this] { read_request(); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this] { go_on(); });
    connect(socket, &QTcpSocket::disconnected, this, [this] {
      closed_.fetch_add(1);
      socket_->deleteLater();
    });
  }

 private:
  void read_request() {
    request_ += socket_->readAll();
    // The head may arrive in several reads, so the bytes are collected until the blank line; later
    // bytes must not start a second answer.
    if (answering_ || !request_.contains("\r\n\r\n")) return;
    answering_ = true;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(plan_.status) +
                      " Status\r\nContent-Type: application/json\r\nConnection: close\r\n";
    switch (plan_.body) {
      case HostileService::Body::endless: break;
      case HostileService::Body::endless_chunked: head += "Transfer-Encoding: chunked\r\n"; break;
      // Declares 100 GiB, while the body is written just like the endless one.
      case HostileService::Body::declared_huge: head += "Content-Length: 107374182400\r\n"; break;
      case HostileService::Body::fixed:
        head += "Content-Length: " + QByteArray::number(plan_.fixed_body.size()) + "\r\n";
        break;
    }
    write(head + "\r\n");
    if (plan_.body == HostileService::Body::fixed) {
      write(plan_.fixed_body);
      // Qt closes the connection only after the waiting bytes are written, so the body is not cut
      // off.
      socket_->disconnectFromHost();
      return;
    }
    // Looks like the start of a reply of the service, so only its size is wrong.
    write_piece(R"({"type": "noUpdate", "title": ")");
    go_on();
  }

  void go_on() {
    if (!answering_ || plan_.body == HostileService::Body::fixed || gave_up_) return;
    // Stops at 1 MiB unsent to bound memory; bytesWritten calls this again once the peer has taken
    // some.
    while (socket_->state() == QAbstractSocket::ConnectedState && socket_->bytesToWrite() < kUnsentAtMost) {
      // Tested before each piece, so the total, which includes the head, can pass the limit by up
      // to one piece.
      if (written_here_ >= plan_.give_up_after) {
        gave_up_ = true;
        socket_->disconnectFromHost();
        return;
      }
      write_piece(QByteArray(kPiece, 'a'));
    }
  }

  void write_piece(const QByteArray& piece) {
    if (plan_.body == HostileService::Body::endless_chunked) {
      // A chunk starts with its size in hex: a full piece of 262144 bytes is announced as 40000.
      write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
    } else {
      write(piece);
    }
  }

  void write(const QByteArray& bytes) {
    const qint64 taken = socket_->write(bytes);
    if (taken <= 0) return;
    written_here_ += taken;
    written_.fetch_add(taken);
  }

  QTcpSocket* socket_;
  const HostileService::Plan& plan_;
  std::atomic<std::int64_t>& written_;
  std::atomic<int>& closed_;
  QByteArray request_;
  bool answering_ = false;
  bool gave_up_ = false;
  std::int64_t written_here_ = 0;
};

}  // namespace

class HostileService::Thread : public QThread {
 public:
  Thread(HostileService& owner, std::promise<quint16> port) : owner_(owner), port_(std::move(port)) {}

 protected:
  void run() override {
    QTcpServer server;
    // Both outcomes have to set the promise, or the constructor would wait forever; port 0 means
    // listening failed.
    if (!server.listen(QHostAddress(owner_.address_), 0)) {
      port_.set_value(0);
      return;
    }
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        new Answer(socket, owner_.plan_, owner_.written_, owner_.closed_);
      }
    });
    port_.set_value(server.serverPort());
    exec();
  }

 private:
  HostileService& owner_;
  std::promise<quint16> port_;
};

HostileService::HostileService(Plan plan, const QString& address) : plan_(std::move(plan)), address_(address) {
  std::promise<quint16> port;
  std::future<quint16> listening = port.get_future();
  thread_ = new Thread(*this, std::move(port));
  thread_->start();
  port_ = listening.get();
}

HostileService::~HostileService() {
  thread_->quit();
  // The thread has to end before the members go, since its connections hold references to the plan
  // and counters.
  thread_->wait();
  delete thread_;
}

namespace {

// The largest size of a TCP buffer the kernel grows to: the third figure of `file`.
std::int64_t largest_tcp_buffer(const char* file) {
  QFile limits(file);
  const QList<QByteArray> figures = limits.open(QIODevice::ReadOnly) ? limits.readAll().simplified().split(' ')
                                                                     : QList<QByteArray>();
  bool ok = false;
  // "4096 131072 6291456" gives 6291456; an unreadable file or another number of figures gives 32
  // MiB.
  const std::int64_t largest = figures.size() == 3 ? figures[2].toLongLong(&ok) : 0;
  return ok ? largest : std::int64_t{32} * 1024 * 1024;
}

}  // namespace

std::int64_t HostileService::most_in_flight() {
  // Added to the two kernel limits; if neither file can be read, the sum is 32 + 32 + 4 = 68 MiB.
  constexpr std::int64_t kProgramBuffers = std::int64_t{4} * 1024 * 1024;
  return largest_tcp_buffer("/proc/sys/net/ipv4/tcp_rmem") + largest_tcp_buffer("/proc/sys/net/ipv4/tcp_wmem") +
         kProgramBuffers;
}

QString HostileService::url() const { return QString("http://%1:%2/").arg(address_).arg(port_); }
