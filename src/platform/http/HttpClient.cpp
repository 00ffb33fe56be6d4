#include "platform/http/HttpClient.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>

namespace http {
namespace {

bool is_loopback_host(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// Refuses, before anything is sent, URLs over which a password could leave this machine in clear.
void check_url(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) {
    throw TransportError("Invalid request URL: " + url.toString().toStdString());
  }
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return;
  if (scheme == QLatin1String("http") && is_loopback_host(url.host())) return;
  if (scheme == QLatin1String("http")) {
    throw TransportError("Refusing plain http to a host other than this machine: " + url.host().toStdString());
  }
  throw TransportError("Unsupported URL scheme: " + scheme.toStdString());
}

QNetworkRequest make_request(const Request& request) {
  QNetworkRequest out(request.url);
  out.setHeader(QNetworkRequest::ContentTypeHeader, request.content_type);
  out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // HTTP/1.1 only: there the reply's read buffer holds the connection back until we have read, so
  // a reply over the size limit is stopped near the limit; HTTP/2 would take it in regardless.
  out.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
  out.setSslConfiguration(ssl);
  return out;
}

// Errors below 200 are the network and proxy layers (refused, TLS, closed early, aborted).
bool is_transport_error(QNetworkReply::NetworkError error) {
  return error != QNetworkReply::NoError && static_cast<int>(error) < 200;
}

std::string size_text(std::int64_t bytes) {
  constexpr std::int64_t kMiB = 1024 * 1024;
  if (bytes > 0 && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// How much the reply object may hold unread; past it Qt stops reading from the connection until
// we have taken some, so what waits between two of our reads stays this small.
constexpr qint64 kReadBufferBytes = 1024 * 1024;

// Takes the body from the reply as it arrives and aborts the reply the moment the body would pass
// the limit, so that a reply without end costs no more memory than the limit.
class BoundedBody {
 public:
  BoundedBody(QNetworkReply& reply, std::int64_t limit) : reply_(reply), limit_(limit) {}

  // A declared length over the limit is refused before any of the body is read.
  void check_declared_length() {
    const QVariant length = reply_.header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > limit_) refuse();
  }

  void take_available() {
    if (too_large_ || !reply_.isOpen()) return;
    const qint64 available = reply_.bytesAvailable();
    if (available <= 0) return;
    if (body_.size() + available > limit_) {
      refuse();
      return;
    }
    body_ += reply_.read(available);
  }

  bool too_large() const { return too_large_; }
  std::string refusal() const { return "reply too large (over " + size_text(limit_) + ")"; }
  QByteArray take() { return std::move(body_); }

 private:
  void refuse() {
    too_large_ = true;
    body_.clear();
    reply_.abort();
  }

  QNetworkReply& reply_;
  const std::int64_t limit_;
  QByteArray body_;
  bool too_large_ = false;
};

}  // namespace

Response send(const Request& request) {
  check_url(request.url);

  // Everything lives on the calling thread; the local loop drives it even where no event loop runs.
  QNetworkAccessManager manager;
  const QNetworkRequest network_request = make_request(request);
  std::unique_ptr<QNetworkReply> reply(request.method == "POST"
                                           ? manager.post(network_request, request.body)
                                           : manager.sendCustomRequest(network_request, request.method, request.body));

  reply->setReadBufferSize(kReadBufferBytes);
  BoundedBody body(*reply, request.max_reply_bytes);

  // The loop is the context of every connection: it goes before `body`, and they go with it.
  QEventLoop loop;
  // A read buffer size given before the request has started is lost for a POST: it is given again
  // once the connection is being made, before a byte of the reply can arrive.
  QObject::connect(reply.get(), &QNetworkReply::socketStartedConnecting, &loop,
                   [&] { reply->setReadBufferSize(kReadBufferBytes); });
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] { body.check_declared_length(); });
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] { body.take_available(); });
  QTimer limit;
  limit.setSingleShot(true);
  limit.setTimerType(Qt::PreciseTimer);
  bool timed_out = false;
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
    timed_out = true;
    reply->abort();
  });
  limit.start(request.timeout_ms);
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  limit.stop();
  body.take_available();

  if (body.too_large()) throw ReplyTooLarge(body.refusal());
  if (timed_out) {
    throw TransportError("No whole reply within " + std::to_string(request.timeout_ms) + " ms");
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (is_transport_error(reply->error()) || !status.isValid()) {
    throw TransportError(reply->errorString().toStdString());
  }
  Response response;
  response.status = status.toInt();
  response.body = body.take();
  return response;
}

}  // namespace http
