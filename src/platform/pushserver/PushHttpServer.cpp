/*
 * Serves HTTP on a background thread, turns each GET or POST into an HttpExchange for the answer_
 * callback and sends the resulting HttpAnswer as plain text with a Date header. start applies the
 * limits, installs the routes and binds before it launches the thread, so a failed bind is
 * returned to the caller as text. stop joins that thread before the server object goes away.
 * Callbacks run on the workers, while start and stop share server_ and thread_ without a lock and
 * so belong to one controlling thread.
 */
#include "platform/pushserver/PushHttpServer.h"

#include <httplib.h>

#include <chrono>
#include <ctime>

#include "platform/pushserver/BoundedTaskQueue.h"

namespace pushserver {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' without two hex digits after it is kept as it stands: "50%" stays "50%", while "a%20b+c"
// becomes "a b c".
std::string percent_decoded(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void send_answer(const HttpAnswer& answer, httplib::Response& response) {
  response.status = answer.status;
  response.set_header("Date", http_date(std::chrono::duration_cast<std::chrono::seconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count()));
  response.set_content(answer.body, "text/plain");
}

}  // namespace

std::string http_date(long long seconds_since_epoch) {
  const std::time_t time = static_cast<std::time_t>(seconds_since_epoch);
  std::tm utc{};
#ifdef _WIN32
  // The two platforms take the same arguments in opposite order: the result comes first here, the
  // time first in gmtime_r.
  gmtime_s(&utc, &time);
#else
  gmtime_r(&time, &utc);
#endif
  char text[40];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return text;
}

// Splits on '&' and '=' before decoding, so an encoded "%26" or "%3D" stays inside its name or
// value. "/x?a=1&a=2&b" gives a = "1" and b = "".
std::map<std::string, std::string> query_parameters(const std::string& target) {
  std::map<std::string, std::string> parameters;
  const std::size_t mark = target.find('?');
  if (mark == std::string::npos) return parameters;
  std::size_t begin = mark + 1;
  // After a trailing '&' begin equals the size: one more round sees an empty pair, skips it, and
  // begin moves past the end.
  while (begin <= target.size()) {
    std::size_t end = target.find('&', begin);
    if (end == std::string::npos) end = target.size();
    const std::string pair = target.substr(begin, end - begin);
    if (!pair.empty()) {
      const std::size_t equals = pair.find('=');
      // Without '=' the position is npos, and substr then takes the whole pair as the name.
      const std::string name = percent_decoded(pair.substr(0, equals));
      const std::string value = equals == std::string::npos ? std::string() : percent_decoded(pair.substr(equals + 1));
      parameters.emplace(name, value);  // the first value stays
    }
    begin = end + 1;
  }
  return parameters;
}

PushHttpServer::PushHttpServer(Answer answer, Log log, ListenerLimits limits)
    : answer_(std::move(answer)), log_(std::move(log)), limits_(limits) {}

PushHttpServer::~PushHttpServer() { stop(); }

std::string PushHttpServer::start(const std::string& host, std::uint16_t port) {
  // Makes a second start a restart; assigning a new thread to thread_ while the old one is still
  // joinable would terminate the program.
  stop();
  server_ = std::make_unique<httplib::Server>();
  const ListenerLimits limits = limits_;
  // The library owns and deletes the queue it gets from this factory. The limits are captured by
  // value, so the factory does not depend on this object.
  server_->new_task_queue = [limits] { return new BoundedTaskQueue(limits.workers, limits.queued_connections); };
  server_->set_payload_max_length(limits_.max_body_bytes);
  server_->set_read_timeout(limits_.read_timeout_s, 0);
  server_->set_write_timeout(limits_.write_timeout_s, 0);
  server_->set_keep_alive_max_count(limits_.requests_per_connection);
  server_->set_keep_alive_timeout(limits_.idle_timeout_s);
  install_routes();
  int bound = 0;
  if (port == 0) {
    bound = server_->bind_to_any_port(host);
  } else {
    bound = server_->bind_to_port(host, port) ? port : -1;
  }
  if (bound <= 0) {
    server_.reset();
    return "cannot listen on " + host + " port " + std::to_string(port) +
           " (another program may use it, or the port needs rights this user lacks)";
  }
  port_ = static_cast<std::uint16_t>(bound);
  // Set before the thread exists: set afterwards, it could overwrite the false of a listener that
  // had already ended.
  running_ = true;
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    running_ = false;
  });
  return {};
}

// Not to be called from the answer callback: the listening thread waits for its workers before it
// ends, so a worker joining it here would wait for itself.
void PushHttpServer::stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
  running_ = false;
}

void PushHttpServer::install_routes() {
  const auto exchange_of = [](const httplib::Request& request) {
    HttpExchange exchange;
    exchange.method = request.method;
    exchange.path = request.path;
    exchange.query = query_parameters(request.target);
    exchange.peer = request.remote_addr;
    return exchange;
  };
  server_->Get(".*", [this, exchange_of](const httplib::Request& request, httplib::Response& response) {
    send_answer(answer_(exchange_of(request)), response);
  });
  // The body is read here, as bytes, whatever its declared type: the library's own form decoding
  // never sees it.
  server_->Post(".*", [this, exchange_of](const httplib::Request& request, httplib::Response& response,
                                          const httplib::ContentReader& read_content) {
    HttpExchange exchange = exchange_of(request);
    bool too_large = false;
    const bool whole = read_content([&](const char* data, std::size_t length) {
      // Checked before appending, so the collected body never exceeds the limit; with the default
      // 4,194,304 bytes, a body of exactly that size still passes.
      if (exchange.body.size() + length > limits_.max_body_bytes) {
        too_large = true;
        return false;
      }
      exchange.body.append(data, length);
      return true;
    });
    // Tested before the incomplete case, because refusing a piece above also makes read_content
    // return false, and the terminal would get 400 instead of 413.
    if (too_large || response.status == 413) {
      if (log_)
        log_("push listener: a body of more than " + std::to_string(limits_.max_body_bytes) + " bytes from " +
             exchange.peer + " refused");
      send_answer({413, "body too large"}, response);
      return;
    }
    if (!whole) {
      // Cut off or malformed: nothing of it is used, and the terminal sends it again.
      if (log_) log_("push listener: an incomplete body from " + exchange.peer + " dropped");
      send_answer({400, "incomplete body"}, response);
      return;
    }
    send_answer(answer_(exchange), response);
  });
  server_->set_error_handler([this](const httplib::Request& request, httplib::Response& response) {
    if (response.status == 413 && log_)
      log_("push listener: a body of more than " + std::to_string(limits_.max_body_bytes) + " bytes from " +
           request.remote_addr + " refused");
    send_answer({response.status, response.status == 404 ? "not found" : "refused"}, response);
  });
  server_->set_exception_handler(
      [this](const httplib::Request& request, httplib::Response& response, std::exception_ptr error) {
        // The cause goes to the log only, and the terminal is told just "error". Something thrown
        // that is not a std::exception keeps this default text.
        std::string what = "unknown error";
        try {
          if (error) std::rethrow_exception(error);
        } catch (const std::exception& caught) {
          what = caught.what();
        } catch (...) {
        }
        if (log_) log_("push listener: a request from " + request.remote_addr + " failed: " + what);
        send_answer({500, "error"}, response);
      });
}

}  // namespace pushserver
