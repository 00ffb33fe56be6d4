#pragma once
// Command line of the development service.
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

struct CannedReply {
  QString type;     // --reply-type
  QString title;    // --reply-title
  QByteArray body;  // --reply-body (raw; wins over type/title)
  bool has_body = false;
};

struct DevOptions {
  QHostAddress listen{QHostAddress::LocalHost};
  quint16 port = 0;
  bool plain_http = false;
  QString cert_file, key_file;
  QString db_file;  // empty: summaries are kept in memory for the run
  bool dump = false;
  QString record_file;  // one JSON line per request received

  QString mobile, password, domain;  // the one accepted sign-in; none when not given
  QString user_name = QStringLiteral("Dev Operator");
  QString service_name;  // defaults to the domain

  std::optional<CannedReply> canned;  // answer every request with this instead
  std::optional<int> status;          // --reply-status
  bool silent = false;                // accept, read, never answer
  int reply_after_ms = 0;             // answer this long after the request came
};

// Parses the arguments; after --help or a usage error (both printed) returns nullopt with the
// status to end with in `exit_code`.
std::optional<DevOptions> parse_dev_options(const QStringList& arguments, int& exit_code);
