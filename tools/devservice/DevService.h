#pragma once
// The two service routes over Qt HTTP Server: POST /api/v1/zorvik-login and POST /api/v1/send-data.
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>

#include <memory>
#include <vector>

#include "DaySummaryStore.h"
#include "DevOptions.h"
#include "platform/json/JsonText.h"

class DevService {
 public:
  explicit DevService(DevOptions options);

  // Listens as the options say; returns the base URL ending in "/" (throws on failure).
  QString start();

 private:
  struct Reply {
    int status = 200;
    QByteArray body;
  };

  void handle(const QHttpServerRequest& request, QHttpServerResponder&& responder,
              Reply (DevService::*route)(const jsontext::Json&));
  Reply sign_in(const jsontext::Json& body);
  Reply push(const jsontext::Json& body);
  Reply canned_reply() const;
  void record(const QHttpServerRequest& request);

  DevOptions options_;
  DaySummaryStore store_;
  QHttpServer server_;
  QFile record_file_;
  std::vector<std::unique_ptr<QHttpServerResponder>> unanswered_;  // --silent keeps them open
};
