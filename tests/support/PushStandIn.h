#pragma once
// A terminal in push mode, for tests: plain HTTP/1.1 requests over a blocking socket to a push
// receiver on loopback, as a terminal's firmware makes them (one request per connection, its
// User-Agent, Connection: close). Each call waits for the whole answer or the time-out.
#include <QByteArray>
#include <QMap>
#include <QString>

class PushStandIn {
 public:
  struct Answer {
    int status = 0;                        // 0: no answer
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
  };

  PushStandIn(QString host, quint16 port, QString serial);

  Answer get(const QString& path_and_query, int timeout_ms = 10000) const;
  Answer post(const QString& path_and_query, const QByteArray& body, int timeout_ms = 10000) const;

  Answer handshake() const;
  // table=ATTLOG with `stamp`; lines "user\tYYYY-MM-DD HH:MM:SS\tstate\tverify\t0\t0\t0".
  Answer upload(const QByteArray& lines, const QString& stamp = QStringLiteral("9999"), int timeout_ms = 10000) const;
  Answer poll() const;

  // "101\t2026-03-02 07:00:00\t0\t1\t0\t0\t0\n" for each of `count` punches of `users` users on
  // `date`, a minute apart.
  static QByteArray punch_lines(const QString& date, int count, int users = 5, int first_minute = 0);

  // Sends raw bytes and reads until the peer closes or the time-out.
  Answer raw(const QByteArray& request, int timeout_ms) const;

 private:
  QString host_;
  quint16 port_;
  QString serial_;
};
