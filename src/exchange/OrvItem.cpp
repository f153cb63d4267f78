/*
 * Fetches one item of another instance over HTTP or HTTPS and fills a local item with what it
 * serves. GetOrvData reads the item's options, builds the address with OrvUrl, fetches it through
 * GetUrlContent (with an extra trusted certificate when one is configured) and hands the answer to
 * ConvertXmlToData. Each failure before that conversion sets RawData.LastError and returns.
 */
#include "exchange/OrvItem.h"

#include "config/ConfigHome.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/UrlContent.h"
#include "exchange/RawDataXml.h"

#include <QUrl>

QString OrvUrl(const QString &host, const QString &sourceId)
{
    QString url = host.trimmed();
    if (!url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        url.prepend(QLatin1String("http://"));
    // Every trailing slash goes, so "x//" and "x" give the same address.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url + QStringLiteral("/data?id=") + QString::fromLatin1(QUrl::toPercentEncoding(sourceId));
}

void GetOrvData(PConfigItem pItem)
{
    const QString method = QStringLiteral("GetOrvData");
    if (!pItem)
        return;
    TConfigItem &item = *pItem;
    const QString host = OptionText(item, QStringLiteral("host")).trimmed();
    const QString id = OptionText(item, QStringLiteral("id")).trimmed();
    // The source id falls back to the "id" option when "source-id" is not set.
    const QString sourceId = OptionText(item, QStringLiteral("source-id"), id).trimmed();
    const int timeout = OptionInt(item, QStringLiteral("timeout"), 3000);
    const int maxRows = OptionInt(item, QStringLiteral("maxrows"), 1);
    if (host.isEmpty() || sourceId.isEmpty()) {
        item.RawData.LastError = QStringLiteral("ORV needs the options \"host\" and \"id\"");
        return;
    }
    const QString url = OrvUrl(host, sourceId);
    WriteLog(method, RedactUrl(url), logDebug);
    TUrlTrust trust;
    const QString trustFile = OptionText(item, QStringLiteral("trust-certificate")).trimmed();
    if (!trustFile.isEmpty())
        trust.CaFile = ConfigFilePath(trustFile);
    QString content;
    if (!GetUrlContent(url, content, timeout, trust)) {
        item.RawData.LastError = QStringLiteral("No answer from %1").arg(RedactUrl(url));
        return;
    }
    // An answer that arrives but holds no text is reported as an unknown item rather than as a
    // broken document.
    if (content.isEmpty()) {
        item.RawData.LastError = QStringLiteral("%1 has no item \"%2\"").arg(RedactUrl(url), sourceId);
        return;
    }
    bool raw = false, display = false;
    ConvertXmlToData(content, item.RawData, raw, display);
    // Only when the answer held <display_values> and the item defines no Display of its own; an
    // item with its own Display still processes the rows.
    if (display && item.Display.isEmpty())
        item.NoProcess = true; // shown as the serving instance formatted it
    TDataArray &rows = item.RawData.RawValues;
    // A negative "maxrows" counts as 0 and drops every row; with the default of 1 only the first
    // row stays.
    if (rows.size() > std::max(maxRows, 0))
        rows.resize(std::max(maxRows, 0));
}
