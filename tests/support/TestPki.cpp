/*
 * Drives the openssl program through run() to make a CA, a server key with its request, and a
 * server certificate signed by that CA. The files live in a temporary directory that is also
 * run()'s working directory, so bare file names resolve there and the files go when the object
 * does.
 */
#include "support/TestPki.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>

bool TestPki::run(const QStringList& arguments) {
  QProcess openssl;
  openssl.setProcessChannelMode(QProcess::MergedChannels);
  openssl.setWorkingDirectory(dir_.path());
  openssl.start("openssl", arguments);
  if (openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0) {
    return true;
  }
  error_ = "openssl " + arguments.join(' ') + ": " + QString::fromLocal8Bit(openssl.readAll());
  return false;
}

TestPki::TestPki() {
  if (!dir_.isValid()) return;
  QString names = "subjectAltName=IP:127.0.0.1,DNS:localhost";
  for (int host = 1; host <= 9; ++host) names += QString(",IP:127.0.30.%1").arg(host);
  {
    // The enclosing block closes the file, and so flushes it, before openssl reads it.
    QFile ext(dir_.filePath("server.ext"));
    if (!ext.open(QIODevice::WriteOnly)) return;
    ext.write((names + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n").toUtf8());
  }
  const QStringList ec_key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  // Order matters: signing needs ca.key and server.csr from the first two steps. The && stops at
  // the first failure, whose output stays in error_.
  ok_ = run(QStringList{"req", "-x509"} + ec_key +
            QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Zorvik Test CA", "-addext",
                        "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
        run(QStringList{"req"} + ec_key +
            QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"}) &&
        run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
             "server.pem", "-days", "2", "-extfile", "server.ext"});
}

void TestPki::trust_in_this_process() const {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  // setCaCertificates replaces the whole list, so the system roots have to be passed in again
  // along with the CA.
  config.setCaCertificates(QSslConfiguration::systemCaCertificates() + QSslCertificate::fromPath(ca_file()));
  QSslConfiguration::setDefaultConfiguration(config);
}
