#pragma once
// The one request to the service: builds the URL from the stored base_url and a route, posts a
// JSON body, and turns the reply into a RemoteResult (showing "view" replies and field errors).
#include <QObject>

#include <string>

#include "lib/core/RemoteResult.h"
#include "lib/imports/Params.h"
#include "platform/json/JsonText.h"

// Total time limit of one exchange; its expiry is a failure of the exchange.
inline constexpr int kRemoteTimeoutMs = 30000;

// Blocks the calling thread (any thread) until the reply is handled. The dialog and the label
// work run on the GUI thread. A "view" reply's box waits for the operator at sign-in; on the
// "push" route it opens and the exchange returns at once ("Error View"). A status other than 2xx
// is never a success, whatever the body says. Reading the stored record or an unknown route throws; everything
// after that ends in a RemoteResult. `ui` is the calling window (the labels come from params).
RemoteResult remote(const Params& params, const std::string& route, const jsontext::Json& data, QObject* ui = nullptr,
                    const std::string& method = "post", int timeout_ms = kRemoteTimeoutMs);
