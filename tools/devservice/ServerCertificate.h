#pragma once
// The certificate and key the service presents over HTTPS.
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <stdexcept>

struct ServerCertificate {
  QSslCertificate certificate;
  QSslKey key;
};

class CertificateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a PEM certificate and its PEM private key (RSA or EC).
ServerCertificate load_server_certificate(const QString& cert_file, const QString& key_file);

// A fresh self-signed certificate for `address` and localhost, made by the openssl program in a
// temporary directory that is removed again. Clients do not trust it unless told to.
ServerCertificate make_self_signed_certificate(const QHostAddress& address);
