#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

#include <openssl/ssl.h>

// Key and certificate of the HTTPS listener, read from memory (never through a temporary file).
struct TServerCredentials
{
    std::shared_ptr<EVP_PKEY> Key;
    std::shared_ptr<X509> Certificate;
    std::vector<std::shared_ptr<X509>> Chain; // further certificates of the file, in order
};

// Reads a PEM text holding a private key and one or more certificates (the first certificate
// is the server's). False with `error` set when either is missing or they do not match.
bool ReadServerCredentials(const QByteArray &pem, TServerCredentials &out, QString &error);

// The file of this user's own key and self-signed certificate in the configuration home.
QString OwnCertificatePath();

// Generates a key and a self-signed certificate for this host (names: the host name,
// localhost, 127.0.0.1, ::1) into `path`, created owner-only, unless the file already exists.
bool EnsureOwnCertificate(const QString &path, QString &error);

// The PEM text of a fresh key and self-signed certificate for `hostName`.
QByteArray GenerateSelfSignedPem(const QString &hostName, QString &error);

// Sets up a server TLS context: TLS 1.2 or later, no client certificate requested, sessions
// resumable.
bool ConfigureServerTls(SSL_CTX &ctx, const TServerCredentials &credentials, QString &error);

// The file named by "server-ssl-certificate", resolved like other configured file names; when
// that does not exist but the executable's folder followed by the name does, that one.
QString ResolveCertificatePath(const QString &written);
