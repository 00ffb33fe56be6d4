/*
 * Answers the sign-in and push routes through one shared path, `handle`. It records the request,
 * then either withholds the answer, takes the canned one or lets the route compute it, and finally
 * applies the status override and the delay. The route methods just turn a parsed JSON object into
 * a Reply and never see the responder. Requests are taken once `start` has run and the event loop
 * is turning.
 */
#include "DevService.h"

#include <QSslConfiguration>
#include <QTimer>

#include "ServerCertificate.h"

using jsontext::Json;

namespace {

QByteArray json_body(const Json& value) { return QByteArray::fromStdString(jsontext::compact(value)); }

// A missing member and one of another type both give an empty string, so a malformed sign-in ends
// as a mismatch and not as an exception.
std::string text_member(const Json& body, const char* key) {
  return body.is_object() && body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : std::string();
}

}  // namespace

// `store_` reads the member options_, not the parameter, which has been moved from by then. This
// relies on options_ being declared before store_ in the class.
DevService::DevService(DevOptions options) : options_(std::move(options)), store_(options_.db_file) {
  if (!options_.record_file.isEmpty()) {
    record_file_.setFileName(options_.record_file);
    // Append keeps the lines of earlier runs.
    if (!record_file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
      throw StoreError("Cannot open " + options_.record_file.toStdString());
    }
  }
  // Both handlers capture `this`, so the service must outlive the serving of requests.
  server_.route(QStringLiteral("/api/v1/zorvik-login"), QHttpServerRequest::Method::Post,
                [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                  handle(request, std::move(responder), &DevService::sign_in);
                });
  server_.route(QStringLiteral("/api/v1/send-data"), QHttpServerRequest::Method::Post,
                [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                  handle(request, std::move(responder), &DevService::push);
                });
}

QString DevService::start() {
  if (!options_.plain_http) {
    const ServerCertificate presented = options_.cert_file.isEmpty()
                                            ? make_self_signed_certificate(options_.listen)
                                            : load_server_certificate(options_.cert_file, options_.key_file);
    // Has to come before listen(), which would otherwise open a plain socket.
    server_.sslSetup(presented.certificate, presented.key);
  }
  // listen() returns the port really bound, which the URL needs when options_.port is 0; a result
  // of 0 means failure.
  const quint16 port = server_.listen(options_.listen, options_.port);
  if (port == 0) throw StoreError("Cannot listen on " + options_.listen.toString().toStdString());
  QString host = options_.listen.toString();
  if (options_.listen.protocol() == QAbstractSocket::IPv6Protocol) host = QLatin1Char('[') + host + QLatin1Char(']');
  return QStringLiteral("%1://%2:%3/")
      .arg(options_.plain_http ? QStringLiteral("http") : QStringLiteral("https"), host)
      .arg(port);
}

void DevService::record(const QHttpServerRequest& request) {
  if (!record_file_.isOpen()) return;
  const Json line{{"path", request.url().path().toStdString()},
                  {"content_type", request.value("Content-Type").toStdString()},
                  {"body", request.body().toStdString()}};
  record_file_.write(json_body(line) + '\n');
  // Flushed per request, so that a test can read the line while the service still runs.
  record_file_.flush();
}

void DevService::handle(const QHttpServerRequest& request, QHttpServerResponder&& responder,
                        Reply (DevService::*route)(const Json&)) {
  // Recorded before any decision, so silent, canned and malformed requests leave a line too.
  record(request);
  if (options_.silent) {
    unanswered_.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
    return;
  }
  Reply reply;
  // A canned answer skips parsing and the route, so nothing is stored and even a malformed body
  // gets it.
  if (options_.canned) {
    reply = canned_reply();
  } else {
    Json body;
    // The routes rely on getting an object; `push` looks up a member without testing the type
    // again.
    if (!jsontext::try_parse(request.body().toStdString(), body) || !body.is_object()) {
      reply = {400, json_body(Json{{"type", "noUpdate"}, {"title", "Request body is not a JSON object"}})};
    } else {
      reply = (this->*route)(body);
    }
  }
  // Changes only the status, after the route has done its work: with --reply-status 503 a good
  // push is stored and its success body goes out with 503.
  if (options_.status) reply.status = *options_.status;
  const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.status);
  if (options_.reply_after_ms > 0) {
    // Answered later on this (the service's only) thread.
    auto later = std::make_shared<QHttpServerResponder>(std::move(responder));
    // The responder can only be moved, so a shared pointer carries it into the callback. Body and
    // status are copied because `reply` is gone when the timer fires. A push is already stored
    // before the wait begins.
    QTimer::singleShot(options_.reply_after_ms,
                       [later, body = reply.body, status] { later->write(body, "application/json", status); });
    return;
  }
  responder.write(reply.body, "application/json", status);
}

DevService::Reply DevService::canned_reply() const {
  const CannedReply& canned = *options_.canned;
  if (canned.has_body) return {200, canned.body};
  Json reply{{"type", canned.type.toStdString()}, {"title", canned.title.toStdString()}};
  // Gives the canned error the same members as a refused sign-in, only empty.
  if (canned.type == QLatin1String("error")) {
    reply["errors"] = Json::object();
    reply["inputs"] = Json::array();
  }
  return {200, json_body(reply)};
}

DevService::Reply DevService::sign_in(const Json& body) {
  // Without both options nobody can sign in; otherwise a request lacking the members would match
  // the empty settings.
  const bool configured = !options_.mobile.isEmpty() && !options_.password.isEmpty();
  const bool domain_ok = options_.domain.isEmpty() ||
                         text_member(body, "service_domain") == options_.domain.toStdString();
  // The "email" member carries the mobile number.
  const bool credentials_ok = configured && text_member(body, "email") == options_.mobile.toStdString() &&
                              text_member(body, "password") == options_.password.toStdString();
  if (domain_ok && credentials_ok) {
    const Json data{
        {"u", {{"id", 1}, {"name", options_.user_name.toStdString()}, {"mobile", options_.mobile.toStdString()}}},
        {"ins", {{"id", 1}, {"service_name", options_.service_name.toStdString()}}}};
    return {200, json_body(Json{{"type", "success"}, {"title", "Login successful"}, {"data", data}})};
  }
  Json errors = Json::object();
  if (!domain_ok) errors["service_domain"] = Json::array({"Unknown service domain"});
  if (!credentials_ok) {
    errors["email"] = Json::array({"Mobile number or password is wrong"});
    errors["password"] = Json::array({"Mobile number or password is wrong"});
  }
  const Json inputs = Json::array({"service_domain", "email", "password"});
  // A refused sign-in also has status 200; the type "error" tells it apart.
  return {200, json_body(Json{{"type", "error"}, {"title", "Login failed"}, {"errors", errors}, {"inputs", inputs}})};
}

DevService::Reply DevService::push(const Json& body) {
  Json summaries;
  // "att" is JSON text inside a JSON string and is parsed a second time: {"att": "[]"} passes this
  // check, {"att": []} gets 400.
  if (!body.contains("att") || !body["att"].is_string() ||
      !jsontext::try_parse(body["att"].get<std::string>(), summaries)) {
    return {400, json_body(Json{{"type", "noUpdate"}, {"title", "att is not a JSON text"}})};
  }
  try {
    const int taken = store_.merge(summaries);
    return {200, json_body(Json{{"type", "success"}, {"title", "Data uploaded"}, {"data", {{"received", taken}}}})};
  } catch (const StoreError& error) {
    return {400, json_body(Json{{"type", "noUpdate"}, {"title", error.what()}})};
  }
}
