/*
 * Supplies the certificate and key for HTTPS, either from given PEM files or freshly made by
 * openssl. Both ways end in `load_server_certificate`, so a made pair passes the same checks as a
 * given one. Failures are thrown as CertificateError.
 */
#include "ServerCertificate.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QByteArray read_file(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw CertificateError("Cannot read " + path.toStdString());
  return file.readAll();
}

QSslKey parse_key(const QByteArray& pem) {
  // QSslKey must be told the algorithm and is null when the PEM does not fit it, so each is tried
  // in turn. A null key goes back if neither fits.
  for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec}) {
    QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
    if (!key.isNull()) return key;
  }
  return {};
}

}  // namespace

ServerCertificate load_server_certificate(const QString& cert_file, const QString& key_file) {
  ServerCertificate loaded;
  const QList<QSslCertificate> chain = QSslCertificate::fromData(read_file(cert_file), QSsl::Pem);
  if (chain.isEmpty()) throw CertificateError("No PEM certificate in " + cert_file.toStdString());
  // Only the first certificate is presented, so the server's own must lead the file.
  loaded.certificate = chain.first();
  loaded.key = parse_key(read_file(key_file));
  if (loaded.key.isNull()) throw CertificateError("No PEM private key in " + key_file.toStdString());
  return loaded;
}

ServerCertificate make_self_signed_certificate(const QHostAddress& address) {
  QTemporaryDir dir;
  if (!dir.isValid()) throw CertificateError("Cannot make a temporary directory");
  const QString cert = dir.filePath(QStringLiteral("cert.pem"));
  const QString key = dir.filePath(QStringLiteral("key.pem"));
  const QString names = QStringLiteral("subjectAltName=IP:%1,DNS:localhost").arg(address.toString());
  QProcess openssl;
  // Puts openssl's error output into what readAll() returns for the message below.
  openssl.setProcessChannelMode(QProcess::MergedChannels);
  // Run directly (no shell): the arguments are passed as they are.
  openssl.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=zorvik-devservice"), QStringLiteral("-addext"), names, QStringLiteral("-keyout"),
                 key, QStringLiteral("-out"), cert});
  // waitForFinished() is also false when openssl could not be started.
  if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
    throw CertificateError("openssl could not make a certificate: " + openssl.readAll().toStdString());
  }
  // Loaded while `dir` exists; its destructor deletes both files.
  return load_server_certificate(cert, key);
}
