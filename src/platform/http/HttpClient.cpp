#include "platform/http/HttpClient.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <memory>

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
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
  out.setSslConfiguration(ssl);
  return out;
}

// Errors below 200 are the network and proxy layers (refused, TLS, closed early, aborted).
bool is_transport_error(QNetworkReply::NetworkError error) {
  return error != QNetworkReply::NoError && static_cast<int>(error) < 200;
}

}  // namespace

Response send(const Request& request) {
  check_url(request.url);

  // Everything lives on the calling thread; the local loop drives it even where no event loop runs.
  QNetworkAccessManager manager;
  const QNetworkRequest network_request = make_request(request);
  std::unique_ptr<QNetworkReply> reply(
      request.method == "POST" ? manager.post(network_request, request.body)
                               : manager.sendCustomRequest(network_request, request.method, request.body));

  QEventLoop loop;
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

  if (timed_out) {
    throw TransportError("No whole reply within " + std::to_string(request.timeout_ms) + " ms");
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (is_transport_error(reply->error()) || !status.isValid()) {
    throw TransportError(reply->errorString().toStdString());
  }
  Response response;
  response.status = status.toInt();
  if (reply->isOpen()) response.body = reply->readAll();
  return response;
}

}  // namespace http
