#pragma once

#include <QString>

// Extra trust for one peer whose certificate no system authority signed. Verification stays
// on: the peer must present a certificate that chains to CaFile.
struct TUrlTrust
{
    QString CaFile; // PEM file of the certificate (or its issuer) to trust
};

// Largest response body kept, in bytes; a longer answer is a failure.
constexpr qint64 UrlContentLimit = 64ll * 1024 * 1024;

// One HTTP GET of an http or https URL (redirects followed, bounded, to http or https only).
// Returns true with the body as text, or with empty text for an HTTP error status; false on a
// transport error (logged as a warning) and for an empty URL. timeoutMs (30 s when not above
// 0) bounds the whole request, connection included.
bool GetUrlContent(const QString &url, QString &content, int timeoutMs, const TUrlTrust &trust = {});

// The URL with any user name and password replaced by "***", for logging.
QString RedactUrl(const QString &url);

