#include "HttpClient.h"
// Placeholder until the real client lands.
namespace http {
Response send(const Request&) { throw TransportError("HTTP client not built yet"); }
}  // namespace http
