/*
 * Fetches one URL through the curl library loaded at run time, with protocols, redirects,
 * time-outs and TLS checks pinned. OnBody gathers the body into a TBody until UrlContentLimit
 * would be passed. BodyText decodes the body by the charset in the Content-Type header. RedactUrl
 * strips credentials from every URL that is logged.
 */
#include "core/UrlContent.h"

#include "core/CurlLibrary.h"
#include "core/Logging.h"

#include <QRegularExpression>
#include <QUrl>


namespace {

struct TBody
{
    QByteArray data;
    bool tooLarge = false;
};

// This is the curl write callback. Returning 0 instead of n makes curl abort the transfer with an
// error, and tooLarge lets the caller report that error as an oversized body. Example: with 63 MiB
// stored, a 2 MiB chunk is refused.
size_t OnBody(char *ptr, size_t size, size_t nmemb, void *userdata)
{
    auto *body = static_cast<TBody *>(userdata);
    const size_t n = size * nmemb;
    if (qint64(body->data.size()) + qint64(n) > UrlContentLimit) {
        body->tooLarge = true;
        return 0;
    }
    body->data.append(ptr, qsizetype(n));
    return n;
}

// Example: "text/html; charset="ISO-8859-1"" is lower-cased, cut after "charset=" and before ';',
// and unquoted to iso-8859-1, so it decodes as Latin-1. Other charsets, or no header at all,
// decode as UTF-8.
QString BodyText(const QByteArray &data, const char *contentType)
{
    const QString ct = QString::fromLatin1(contentType ? contentType : "").toLower();
    const qsizetype cs = ct.indexOf(QLatin1String("charset="));
    if (cs >= 0) {
        const QString charset = ct.mid(cs + 8).section(QLatin1Char(';'), 0, 0).remove(QLatin1Char('"')).trimmed();
        if (charset == QLatin1String("iso-8859-1") || charset == QLatin1String("latin1") ||
            charset == QLatin1String("us-ascii") || charset == QLatin1String("windows-1252"))
            return QString::fromLatin1(data);
    }
    return QString::fromUtf8(data);
}

} // namespace

QString RedactUrl(const QString &url)
{
    static const QRegularExpression userInfo(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)[^/?#@]*@"));
    QString out = url;
    out.replace(userInfo, QStringLiteral("\\1***@"));
    return out;
}

bool GetUrlContent(const QString &url, QString &content, int timeoutMs, const TUrlTrust &trust)
{
    const QString logText = QStringLiteral("url=%1, timeout=%2").arg(RedactUrl(url)).arg(timeoutMs);
    WriteLog(QStringLiteral("GetUrlContent"), logText, logDebug);
    // Cleared first, so every false return and every HTTP error status leaves the content empty.
    content.clear();
    if (url.isEmpty())
        return false;

    QString why;
    const TCurlLibrary *lib = CurlLibrary(&why);
    if (!lib) {
        WriteLog(QStringLiteral("GetUrlContent"), logText + QStringLiteral(", error=") + why, logWarn);
        return false;
    }
    const TCurlHandle curl(*lib);
    if (!curl) {
        WriteLog(QStringLiteral("GetUrlContent"), logText + QStringLiteral(", error=cannot start the HTTP client"), logWarn);
        return false;
    }
    const QByteArray u = url.toUtf8();
    const QByteArray caFile = trust.CaFile.toLocal8Bit();
    TBody body;
    // Zeroed, so an empty first byte means curl wrote no message and easy_strerror is used
    // instead.
    char errbuf[CURL_ERROR_SIZE] = {0};
    // Example: timeoutMs 0 gives 30000. The read time-out below is rounded up to whole seconds:
    // 2500 ms gives 3 s, and 1 ms gives 1 s.
    const long timeout = timeoutMs > 0 ? timeoutMs : 30000;
    CURL *c = curl.get();
    lib->easy_setopt(c, CURLOPT_URL, u.constData());
    lib->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    lib->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    lib->easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    lib->easy_setopt(c, CURLOPT_USERAGENT, "Mozilla/4.0");
    lib->easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    lib->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    lib->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    // Read time-out: give up when the transfer stays silent for the whole time-out.
    lib->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lib->easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, (timeout + 999) / 1000));
    // And the whole request ends within the time-out: a peer that answers a byte at a time
    // must not hold the caller (the collector) for longer.
    lib->easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout);
    // Both the peer certificate and the host name are checked, with TLS 1.2 at least. Without
    // CaFile, the library's default authorities apply.
    lib->easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    lib->easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    lib->easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    if (!caFile.isEmpty())
        lib->easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    lib->easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    lib->easy_setopt(c, CURLOPT_WRITEDATA, &body);
    lib->easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    // An empty string offers every encoding curl supports, and curl decodes the body before OnBody
    // sees it.
    lib->easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");

    const CURLcode rc = lib->easy_perform(c);
    if (rc != CURLE_OK) {
        QString err = body.tooLarge ? QStringLiteral("response larger than %1 bytes").arg(UrlContentLimit)
                                    : QString::fromUtf8(errbuf[0] ? errbuf : lib->easy_strerror(rc));
        WriteLog(QStringLiteral("GetUrlContent"), logText + QStringLiteral(", error=") + err, logWarn);
        return false;
    }
    long status = 0;
    lib->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400)
        return true; // an HTTP error status is an answer: success with empty content
    char *ct = nullptr;
    // The pointer belongs to the handle and is null when there was no header; BodyText copes with
    // null and runs while the handle is still alive.
    lib->easy_getinfo(c, CURLINFO_CONTENT_TYPE, &ct);
    content = BodyText(body.data, ct);
    return true;
}
