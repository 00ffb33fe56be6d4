#include "lib/helpers/Remote.h"

#include <QMessageBox>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "lib/errors/DisplayErrors.h"
#include "lib/core/GuiThread.h"
#include "lib/helpers/Helpers.h"
#include "platform/http/HttpClient.h"
#include "config/routes/routes.h"

namespace {

using jsontext::Json;

constexpr char kExceptionTitle[] = "Exceptionoccured";

struct ExchangeFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Runs widget work on the GUI thread and brings its failure back to the calling thread.
void on_gui_or_fail(const std::function<void()>& work) {
  std::exception_ptr failure;
  const bool ran = run_on_gui([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  if (!ran) throw ExchangeFailure("The application is shutting down");
  if (failure) std::rethrow_exception(failure);
}

void show_view_dialog(const Json& reply) {
  const QString text = QString::fromStdString(jsontext::mapping_literal(reply));
  on_gui_or_fail([&] {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Error"), text, QMessageBox::Ok);
    box.exec();
  });
}

std::string text_title(const Json& reply) {
  if (!reply.contains("title") || !reply["title"].is_string()) throw ExchangeFailure("Reply without a title");
  return reply["title"].get<std::string>();
}

void show_field_errors(const Params& params, const Json& reply) {
  if (!reply.contains("errors") || !reply.contains("inputs")) {
    throw ExchangeFailure("Error reply without errors or inputs");
  }
  // A request made without a form (the push) has nowhere to show field messages.
  if (params.ui() == nullptr) return;
  const Params bound = params.with("errors", reply["errors"]).with("inputs", reply["inputs"]);
  on_gui_or_fail([&] { DisplayErrors(bound).bind_error(); });
}

RemoteResult reply_result(const Params& params, const Json& reply) {
  if (!reply.is_object() || !reply.contains("type")) throw ExchangeFailure("Reply is not an object with a type");
  const Json& type = reply["type"];
  if (type == "view") {
    show_view_dialog(reply);
    return {false, "Error View", std::nullopt};
  }
  if (type == "success") return {true, text_title(reply), reply};
  if (type == "noUpdate") return {false, text_title(reply), std::nullopt};
  if (type == "error") {
    show_field_errors(params, reply);
    return {false, "Error occured", std::nullopt};
  }
  throw ExchangeFailure("Reply of an unknown type");
}

RemoteResult handle_reply(const Params& params, const Json& reply) {
  RemoteResult result = reply_result(params, reply);
  result.reached_service = true;
  return result;
}

RemoteResult exchange(const Params& params, const http::Request& request) {
  const http::Response response = http::send(request);
  const std::string body = response.body.toStdString();
  Json reply;
  if (!jsontext::try_parse(body, reply)) {
    // Well-formed maybe, but deeper than any reply of the service: not one of them.
    if (jsontext::nested_too_deep(body)) {
      throw ExchangeFailure("reply nested too deep (over " + std::to_string(jsontext::kMaxNesting) + " levels)");
    }
    return {false, response.status == 200 ? "Empty view" : "Something went wrong", std::nullopt};
  }
  return handle_reply(params, reply);
}

RemoteResult failed(std::string cause) {
  RemoteResult result{false, kExceptionTitle, std::nullopt};
  result.cause = std::move(cause);
  return result;
}

}  // namespace

RemoteResult remote(const Params& params, const std::string& route, const Json& data, QObject* /*ui*/,
                    const std::string& method, int timeout_ms) {
  // Not guarded: an unreadable record or an unknown route is the caller's fault and propagates.
  const Json record = read_user_data();
  const std::string base_url = record.at("config").at("base_url").get<std::string>();
  const std::string url = base_url + "api/v1/" + route_path(route);

  try {
    http::Request request;
    request.url = QUrl(QString::fromStdString(url));
    request.method = method == "post" ? QByteArray("POST") : QByteArray("GET");
    request.body = QByteArray::fromStdString(jsontext::compact(data));
    request.content_type = "application/json";
    request.timeout_ms = timeout_ms;
    return exchange(params, request);
  } catch (const std::exception& error) {
    return failed(error.what());
  } catch (...) {
    return failed("");
  }
}
