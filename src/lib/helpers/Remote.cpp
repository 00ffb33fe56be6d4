#include "lib/helpers/Remote.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "config/routes/routes.h"
#include "lib/core/GuiThread.h"
#include "lib/core/StoredRecord.h"
#include "lib/errors/DisplayErrors.h"
#include "lib/helpers/Helpers.h"
#include "platform/http/HttpClient.h"

namespace {

using jsontext::Json;

constexpr char kExceptionTitle[] = "Exceptionoccured";

enum class ViewReply { wait_for_operator, show_and_go_on };

RemoteResult outcome(bool success, std::string title, std::optional<Json> data = std::nullopt, std::string cause = {}) {
  RemoteResult result;
  result.success = success;
  result.title = std::move(title);
  result.data = std::move(data);
  result.cause = std::move(cause);
  return result;
}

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

constexpr char kViewBoxName[] = "serviceViewBox";

// The push does not wait for the operator: the box opens on the GUI thread and stays until it is
// closed, while the cycle goes on. One box at a time: a later "view" reply shows its text in the
// box already open.
void show_view_box_without_waiting(const QString& text) {
  post_to_gui([text] {
    assert_gui_thread("the service's view box");
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* open = qobject_cast<QMessageBox*>(widget);
      if (!open || open->objectName() != QLatin1String(kViewBoxName)) continue;
      open->setText(text);
      open->raise();
      return;
    }
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Error"), text, QMessageBox::Ok);
    box->setObjectName(kViewBoxName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
  });
}

void show_view_dialog(const Json& reply, ViewReply view) {
  const QString text = QString::fromStdString(jsontext::mapping_literal(reply));
  if (view == ViewReply::show_and_go_on) {
    show_view_box_without_waiting(text);
    return;
  }
  on_gui_or_fail([&] {
    assert_gui_thread("the service's view dialog");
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

RemoteResult reply_result(const Params& params, const Json& reply, ViewReply view) {
  if (!reply.is_object() || !reply.contains("type")) throw ExchangeFailure("Reply is not an object with a type");
  const Json& type = reply["type"];
  if (type == "view") {
    show_view_dialog(reply, view);
    return outcome(false, "Error View", std::nullopt);
  }
  if (type == "success") return outcome(true, text_title(reply), reply);
  if (type == "noUpdate") return outcome(false, text_title(reply), std::nullopt);
  if (type == "error") {
    show_field_errors(params, reply);
    return outcome(false, "Error occured", std::nullopt);
  }
  throw ExchangeFailure("Reply of an unknown type");
}

bool is_2xx(int status) { return status >= 200 && status <= 299; }

RemoteResult handle_reply(const Params& params, const Json& reply, int status, ViewReply view) {
  RemoteResult result = reply_result(params, reply, view);
  result.reached_service = true;
  result.reply_type = reply["type"].get<std::string>();
  result.http_status = status;
  if (!is_2xx(status)) {
    // The service's texts are shown, but a reply that is not 2xx accepted nothing.
    result.success = false;
    result.data.reset();
    result.cause = "the service answered \"" + result.title + "\" with HTTP " + std::to_string(status);
  }
  return result;
}

RemoteResult exchange(const Params& params, const http::Request& request, ViewReply view) {
  const http::Response response = http::send(request);
  const std::string body = response.body.toStdString();
  Json reply;
  if (!jsontext::try_parse(body, reply)) {
    // Well-formed maybe, but deeper than any reply of the service: not one of them.
    if (jsontext::nested_too_deep(body)) {
      throw ExchangeFailure("reply nested too deep (over " + std::to_string(jsontext::kMaxNesting) + " levels)");
    }
    RemoteResult result = outcome(false, response.status == 200 ? "Empty view" : "Something went wrong", std::nullopt,
                                  "the reply is not the service's (HTTP " + std::to_string(response.status) + ")");
    result.http_status = response.status;
    return result;
  }
  return handle_reply(params, reply, response.status, view);
}

}  // namespace

RemoteResult remote(const Params& params, const std::string& route, const Json& data, QObject* /*ui*/,
                    const std::string& method, int timeout_ms) {
  // At sign-in the operator answers the service's box before going on; a push never waits for it.
  const ViewReply view = route == "push" ? ViewReply::show_and_go_on : ViewReply::wait_for_operator;
  // Not guarded: an unreadable record or an unknown route is the caller's fault and propagates.
  const Json record = read_user_data();
  const std::string base_url = StoredRecord(record).required_text({"config", "base_url"});
  const std::string url = base_url + "api/v1/" + route_path(route);

  try {
    http::Request request;
    request.url = QUrl(QString::fromStdString(url));
    request.method = method == "post" ? QByteArray("POST") : QByteArray("GET");
    request.body = QByteArray::fromStdString(jsontext::compact(data));
    request.content_type = "application/json";
    request.timeout_ms = timeout_ms;
    return exchange(params, request, view);
  } catch (const http::ReplyTooLarge& error) {
    return outcome(false, kExceptionTitle, std::nullopt,
                   "the reply is not the service's (" + std::string(error.what()) + ")");
  } catch (const http::TransportError& error) {
    return outcome(false, kExceptionTitle, std::nullopt, "no reply from the service: " + std::string(error.what()));
  } catch (const ExchangeFailure& error) {
    return outcome(false, kExceptionTitle, std::nullopt,
                   "the reply is not the service's (" + std::string(error.what()) + ")");
  } catch (const std::exception& error) {
    return outcome(false, kExceptionTitle, std::nullopt, error.what());
  } catch (...) {
    return outcome(false, kExceptionTitle, std::nullopt, "the exchange failed");
  }
}
