/*
 * Decides the data server's answer to one GET. The answer is the metrics page, the home page, or
 * the XML of the item whose uid is the first query parameter.
 */
#include "exchange/DataRequests.h"

#include "core/AppPaths.h"
#include "core/FileVersion.h"
#include "exchange/MetricsPage.h"
#include "exchange/ServedDocuments.h"
#include "exchange/ServedMetrics.h"

#include <QUrl>

// Five characters are replaced; for example, a<"b" becomes a&lt;&quot;b&quot;.
QString HtmlEscape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += ch;
        }
    }
    return out;
}

QByteArray ServerHomePage(const QString &host)
{
    // The version is read once per process.
    static const QString version = FileVersionText(ExecutablePath(), false);
    return (QStringLiteral("<p>Orvane Remote Server v") + HtmlEscape(version) +
            QStringLiteral("</p><p>Try something like: http://") + HtmlEscape(host) + QStringLiteral("/data?id=cpu</p>"))
        .toUtf8();
}

TDataReply AnswerDataRequest(const QString &path, const QString &query, const QString &host)
{
    TDataReply reply;
    const QString lower = path.toLower();
    // The path is compared without regard to case. When no metrics page is available, "/metrics"
    // is not "/data", so the home page is answered.
    if (lower == QLatin1String("/metrics")) {
        if (std::optional<QByteArray> page = CurrentMetricsPage()) {
            reply.ContentType = MetricsContentType;
            reply.Body = std::move(*page);
            reply.DataRequest = true;
            return reply;
        }
    }
    if (lower != QLatin1String("/data") || query.isEmpty()) {
        reply.ContentType = "text/html; charset=utf-8";
        reply.Body = ServerHomePage(host);
        return reply;
    }
    reply.ContentType = "text/xml; charset=utf-8";
    // Only the first parameter is read: "id=cpu&x=1" gives "cpu", while "x=1&id=cpu" gets XML
    // headers, an empty body and DataRequest false.
    const QString first = query.section(QLatin1Char('&'), 0, 0);
    // A bare "id=" is 3 characters long and is rejected in the same way.
    if (first.size() <= 3 || first.left(3).toLower() != QLatin1String("id="))
        return reply;
    QByteArray raw = first.mid(3).toUtf8();
    // Plus signs become spaces before percent decoding, so an encoded "%2B" survives as "+":
    // "a+b%2B" gives "a b+".
    raw.replace('+', ' ');
    reply.Id = QUrl::fromPercentEncoding(raw);
    reply.DataRequest = true;
    // A request whose id decodes to empty still counts as a data request but gets an empty body.
    if (!reply.Id.isEmpty())
        reply.Body = GetRawDataXmlByUid(reply.Id).toUtf8();
    return reply;
}
