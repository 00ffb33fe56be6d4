#pragma once
// A throw-away certificate authority and a server certificate for loopback addresses, made with
// the openssl program, and trust in that authority for this test process only.
#include <QString>
#include <QTemporaryDir>

class TestPki {
 public:
  // Makes the CA and a server certificate for 127.0.0.1, 127.0.30.1-9 and localhost.
  TestPki();
  bool ok() const { return ok_; }
  QString error() const { return error_; }

  QString ca_file() const { return dir_.filePath("ca.pem"); }
  QString server_cert_file() const { return dir_.filePath("server.pem"); }
  QString server_key_file() const { return dir_.filePath("server.key"); }

  // The system roots plus our CA become the process's default; verification stays on.
  void trust_in_this_process() const;

 private:
  bool run(const QStringList& arguments);

  QTemporaryDir dir_;
  bool ok_ = false;
  QString error_;
};
