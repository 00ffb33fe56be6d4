#pragma once
// The one request to the service: builds the URL from the stored base_url and a route, posts a
// JSON body, and turns the reply into a RemoteResult (showing "view" replies and field errors).
#include <QObject>

#include <optional>
#include <string>

#include "platform/json/JsonText.h"
#include "lib/imports/Params.h"

struct RemoteResult {
  bool success = false;
  std::string title;
  std::optional<jsontext::Json> data;  // the whole reply, only when success
  // The service answered with a JSON reply of one of its four types, whatever it said: the body
  // reached it. False for failures in transit and for bodies that are not such a reply.
  bool reached_service = false;
  // Why an exchange failed, when more is known than the title says: "reply too large (over
  // 64 MiB)", "reply nested too deep (over 512 levels)", the transport's own message. Empty for
  // the service's own replies and for bodies that are not JSON.
  std::string cause{};
};

// Total time limit of one exchange; its expiry is a failure of the exchange.
inline constexpr int kRemoteTimeoutMs = 30000;

// Blocks the calling thread (any thread) until the reply is handled. The dialog and the label
// work run on the GUI thread. Reading the stored record or an unknown route throws; everything
// after that ends in a RemoteResult. `ui` is the calling window (the labels come from params).
RemoteResult remote(const Params& params, const std::string& route, const jsontext::Json& data,
                    QObject* ui = nullptr, const std::string& method = "post",
                    int timeout_ms = kRemoteTimeoutMs);
