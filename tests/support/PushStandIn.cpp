/*
 * Builds HTTP/1.1 requests by hand, sends each over its own TCP connection and takes the reply
 * apart into status, headers and body. The terminal's calls only fix the path and query and go
 * through get or post, which add the header block and leave the socket work to raw. Nothing but
 * host, port and serial is kept between calls, so they can come in any order.
 */
#include "support/PushStandIn.h"

#include <QElapsedTimer>
#include <QTcpSocket>

PushStandIn::PushStandIn(QString host, quint16 port, QString serial)
    : host_(std::move(host)), port_(port), serial_(std::move(serial)) {}

// The connect wait and the read loop each get timeout_ms, so a call can last about twice that.
// Without a connection or a complete header block the status stays 0; a body cut short is returned
// as far as it came.
PushStandIn::Answer PushStandIn::raw(const QByteArray& request, int timeout_ms) const {
  Answer answer;
  QTcpSocket socket;
  socket.connectToHost(host_, port_);
  if (!socket.waitForConnected(timeout_ms)) return answer;
  socket.write(request);
  QElapsedTimer timer;
  timer.start();
  QByteArray received;
  while (timer.elapsed() < timeout_ms) {
    if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, timeout_ms - timer.elapsed())))) {
      if (socket.state() != QAbstractSocket::ConnectedState) break;
      continue;
    }
    received += socket.readAll();
    const int end = received.indexOf("\r\n\r\n");
    if (end < 0) continue;
    // Enough once Content-Length bytes of body are there.
    const QList<QByteArray> lines = received.left(end).split('\n');
    qsizetype length = -1;
    for (const QByteArray& line : lines.mid(1)) {
      const int colon = line.indexOf(':');
      if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
        length = line.mid(colon + 1).trimmed().toLongLong();
    }
    // The 4 is the length of the blank line's \r\n\r\n: with end at 60 and a length of 10, reading
    // stops at 74 bytes. Without a length (-1) it goes on until the peer closes or time runs out.
    if (length >= 0 && received.size() >= end + 4 + length) break;
  }
  received += socket.readAll();
  const int end = received.indexOf("\r\n\r\n");
  if (end < 0) return answer;
  const QList<QByteArray> lines = received.left(end).split('\n');
  const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
  // value() gives an empty text for a missing field, so a malformed status line yields 0.
  answer.status = status.value(1).toInt();
  for (const QByteArray& line : lines.mid(1)) {
    const int colon = line.indexOf(':');
    if (colon > 0) answer.headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
  }
  answer.body = received.mid(end + 4);
  return answer;
}

PushStandIn::Answer PushStandIn::get(const QString& path_and_query, int timeout_ms) const {
  const QByteArray request = "GET " + path_and_query.toUtf8() + " HTTP/1.1\r\nHost: " + host_.toUtf8() + ":" +
                             QByteArray::number(port_) +
                             "\r\nUser-Agent: iClock Proxy/1.09\r\nConnection: close\r\nAccept: */*\r\n\r\n";
  return raw(request, timeout_ms);
}

PushStandIn::Answer PushStandIn::post(const QString& path_and_query, const QByteArray& body, int timeout_ms) const {
  const QByteArray request = "POST " + path_and_query.toUtf8() + " HTTP/1.1\r\nHost: " + host_.toUtf8() + ":" +
                             QByteArray::number(port_) +
                             "\r\nUser-Agent: iClock Proxy/1.09\r\nConnection: close\r\nAccept: */*\r\n"
                             "Content-Length: " +
                             QByteArray::number(body.size()) + "\r\n\r\n" + body;
  return raw(request, timeout_ms);
}

PushStandIn::Answer PushStandIn::handshake() const {
  return get(QStringLiteral("/iclock/cdata?SN=%1&options=all&pushver=2.4.1&language=69").arg(serial_));
}

PushStandIn::Answer PushStandIn::upload(const QByteArray& lines, const QString& stamp, int timeout_ms) const {
  return post(QStringLiteral("/iclock/cdata?SN=%1&table=ATTLOG&Stamp=%2").arg(serial_, stamp), lines, timeout_ms);
}

PushStandIn::Answer PushStandIn::poll() const { return get(QStringLiteral("/iclock/getrequest?SN=%1").arg(serial_)); }

// With the defaults, i = 61 gives user 102 (101 + 61 % 5), 08:01 and state 1. users must not be 0,
// and first_minute + count should stay within 1020: minute 1020 would print hour 24, as the date
// does not roll over.
QByteArray PushStandIn::punch_lines(const QString& date, int count, int users, int first_minute) {
  QByteArray lines;
  for (int i = 0; i < count; ++i) {
    const int minute = first_minute + i;
    lines += QByteArray::number(101 + i % users) + "\t" + date.toUtf8() + " " +
             QByteArray::number(7 + minute / 60).rightJustified(2, '0') + ":" +
             QByteArray::number(minute % 60).rightJustified(2, '0') + ":00\t" + QByteArray::number(i % 2) +
             "\t1\t0\t0\t0\n";
  }
  return lines;
}
