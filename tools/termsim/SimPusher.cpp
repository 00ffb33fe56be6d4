/*
 * Plays a terminal that calls out over HTTP. The main loop repeats the handshake until it is
 * accepted, then uploads what the log holds beyond the count already sent, polls for commands and
 * runs them. Requests go one at a time through a blocking exchange, and a failed upload leads back
 * to the top of the loop before any poll. If asked, a detached thread adds punches to the same log
 * meanwhile, and the next round picks them up.
 */
#include "SimPusher.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/zk/ZkTime.h"

namespace {

constexpr int kBatchLines = 100;
constexpr int kPollEveryMs = 1000;
constexpr int kRetryAfterMs = 3000;
constexpr int kRequestTimeoutMs = 10000;

std::string time_text(const zk::Timestamp& time) {
  // Zero-padded, fixed-width fields make the text sort in time order, which the range test in
  // run_command relies on.
  char text[24];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                time.minute, time.second);
  return text;
}

struct Answer {
  int status = 0;  // 0: no answer
  QByteArray body;
};

class PushLink {
 public:
  PushLink(const std::string& target, const std::string& serial)
      : base_(QStringLiteral("http://%1/iclock/").arg(QString::fromStdString(target))),
        serial_(QString::fromStdString(serial)) {}

  // Sends a POST when there is a body and a GET when it is null, and blocks in a local event loop
  // until the reply finishes or the timeout passes.
  Answer exchange(const QString& path, const QList<QPair<QString, QString>>& parameters, const QByteArray* body) {
    QUrl url(base_ + path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("SN"), serial_);
    for (const auto& [name, value] : parameters) query.addQueryItem(name, value);
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("iClock Proxy/1.09"));
    request.setRawHeader("Connection", "close");
    QNetworkReply* reply = body ? network_.post(request, *body) : network_.get(request);
    QEventLoop wait;
    // Ends the wait if no reply finishes in time. The timer is tied to the local loop object, so
    // it does not fire into a later exchange.
    QTimer::singleShot(kRequestTimeoutMs, &wait, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    wait.exec();
    Answer answer;
    if (reply->isFinished()) {
      // A reply can also finish without an HTTP status, as when the connection is refused; the
      // attribute is then empty and the status stays 0, the same as for a timeout.
      answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      answer.body = reply->readAll();
    } else {
      reply->abort();
    }
    reply->deleteLater();
    std::printf("{\"request\": \"%s\", \"status\": %d, \"bytes\": %lld}\n", qPrintable(path), answer.status,
                static_cast<long long>(body ? body->size() : 0));
    std::fflush(stdout);
    return answer;
  }

 private:
  QNetworkAccessManager network_;
  QString base_;
  QString serial_;
};

QByteArray lines_of(const std::vector<SimStoredPunch>& punches, std::size_t from, std::size_t to) {
  QByteArray body;
  for (std::size_t i = from; i < to; ++i) {
    const SimStoredPunch& held = punches[i];
    body += QByteArray::fromStdString(held.punch.user_id + "\t" + time_text(held.punch.time) + "\t" +
                                      std::to_string(held.state) + "\t1\t0\t0\t0\n");
  }
  return body;
}

// Uploads punches[from, to) in batches; returns how far it got before an upload failed.
std::size_t upload(PushLink& link, const std::vector<SimStoredPunch>& punches, std::size_t from, std::size_t to) {
  // 250 punches go out as batches of 100, 100 and 50.
  while (from < to) {
    const std::size_t end = std::min(to, from + kBatchLines);
    const QByteArray body = lines_of(punches, from, end);
    // The stamp is the packed time of the last punch in the batch.
    const QString stamp = QString::number(zk::encode_time(punches[end - 1].punch.time));
    const Answer answer = link.exchange(QStringLiteral("cdata"),
                                        {{QStringLiteral("table"), QStringLiteral("ATTLOG")},
                                         {QStringLiteral("Stamp"), stamp}},
                                        &body);
    // Both the status and the text must confirm the batch. Otherwise the start of this batch is
    // returned, so the caller can send it again whole while earlier batches stay counted.
    if (answer.status != 200 || !answer.body.startsWith("OK")) return from;
    from = end;
  }
  return from;
}

// "C:7:DATA QUERY ATTLOG StartTime=2026-03-03 00:00:00\tEndTime=2026-03-03 23:59:59"
void run_command(PushLink& link, const QByteArray& line, const std::vector<SimStoredPunch>& punches) {
  const QList<QByteArray> parts = line.split(':');
  if (parts.size() < 3 || parts[0] != "C") return;
  const QByteArray id = parts[1];
  // The times in a command contain colons as well, so the command is cut from the line itself and
  // not from the split parts. With "C:7:" the cut is at 1 + 1 + 2 = 4.
  const QByteArray command = line.mid(parts[0].size() + parts[1].size() + 2);
  QByteArray result = "ID=" + id + "&Return=0&CMD=" + command.split(' ').value(0);
  const int start = command.indexOf("StartTime=");
  const int end = command.indexOf("EndTime=");
  if (command.startsWith("DATA QUERY ATTLOG") && start >= 0 && end >= 0) {
    // Skips the 10 characters of "StartTime=" and takes the 19 of a full date and time; "EndTime="
    // below has 8.
    const std::string from = command.mid(start + 10, 19).toStdString();
    const std::string to = command.mid(end + 8, 19).toStdString();
    std::vector<SimStoredPunch> range;
    for (const SimStoredPunch& held : punches) {
      const std::string when = time_text(held.punch.time);
      // Both ends of the range are included.
      if (when >= from && when <= to) range.push_back(held);
    }
    // With nothing in the range the answer is Return=-1, and the upload below has no batch to
    // send.
    if (range.empty()) result = "ID=" + id + "&Return=-1&CMD=DATA";
    upload(link, range, 0, range.size());
  }
  const QByteArray body = result + "\n";
  link.exchange(QStringLiteral("devicecmd"), {}, &body);
}

}  // namespace

int run_pusher(const SimOptions& options, SimLog& log, const SimClock& clock) {
  if (options.add_punch_every_ms > 0) {
    // The thread holds references and is not joined, so the options, log and clock must live as
    // long as the process runs.
    std::thread([&options, &log, &clock] {
      const auto every = std::chrono::milliseconds(options.add_punch_every_ms);
      // Each deadline is reckoned from the one before, so time spent adding a punch does not shift
      // the rhythm.
      for (auto next = std::chrono::steady_clock::now() + every;; next += every) {
        std::this_thread::sleep_until(next);
        log.add(SimPunch{log.next_user(), clock.now()});
      }
    }).detach();
  }
  PushLink link(options.push_to, options.serial_number);
  std::printf("pushing to %s as %s\n", options.push_to.c_str(), options.serial_number.c_str());
  std::fflush(stdout);
  // Position in the log of the first punch not yet confirmed by the receiver.
  std::size_t sent = 0;
  bool shaken = false;
  for (;;) {
    if (!shaken) {
      const Answer answer = link.exchange(QStringLiteral("cdata"),
                                          {{QStringLiteral("options"), QStringLiteral("all")},
                                           {QStringLiteral("pushver"), QStringLiteral("2.4.1")},
                                           {QStringLiteral("language"), QStringLiteral("69")}},
                                          nullptr);
      shaken = answer.status == 200 && answer.body.startsWith("GET OPTION FROM: ");
      if (!shaken) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryAfterMs));
        continue;
      }
    }
    // A copy for this round: punches added during the upload wait for the next one, and commands
    // are answered from this same list.
    const std::vector<SimStoredPunch> punches = log.punches();
    if (sent < punches.size()) {
      const std::size_t reached = upload(link, punches, sent, punches.size());
      // If the second batch of 250 punches fails, 100 is kept as sent and the next round starts
      // there, without a new handshake.
      const bool failed = reached < punches.size();
      sent = reached;
      if (failed) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryAfterMs));
        continue;
      }
    }
    const Answer poll = link.exchange(QStringLiteral("getrequest"), {}, nullptr);
    // A poll that timed out has an empty body and so yields no commands.
    for (const QByteArray& line : poll.body.split('\n'))
      if (line.startsWith("C:")) run_command(link, line.trimmed(), punches);
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollEveryMs));
  }
}
