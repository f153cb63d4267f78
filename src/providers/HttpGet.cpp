/*
 * Fetches the configured URL and stores either the whole reply or chosen JSON values as the item's
 * titles and one row. When keys were asked for and the fetch fails, the titles are set but no
 * values are stored.
 */
#include "providers/HttpGet.h"

#include "engine/UserVariables.h"

#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/UrlContent.h"
#include "providers/JsonPath.h"

#include <exception>

void GetHttpGet(PConfigItem pItem)
{
    const QString method = QStringLiteral("GetHttpGet");
    if (!pItem)
        return;
    TConfigItem &item = *pItem;
    const QString source = ReplaceUserVariables(OptionText(item, QStringLiteral("source"))).trimmed();
    const int timeout = OptionInt(item, QStringLiteral("timeout"), 3000);
    const QStringList keys = OptionText(item, QStringLiteral("json-keys")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    WriteLog(method, RedactUrl(source), logDebug);
    // Cleared before the fetch, so an early return leaves no stale row from a previous run.
    item.RawData.RawValues.clear();

    QString content;
    const bool ok = GetUrlContent(source, content, timeout);
    if (keys.isEmpty()) {
        SetStringArray(item.RawData.Titles, {QStringLiteral("result")});
        SetDataArray(item.RawData.RawValues, {Variant(ok ? content : QString())}, false);
        return;
    }
    SetStringArray(item.RawData.Titles, keys);
    if (!ok)
        return;
    const QByteArray json = content.toUtf8();
    TVarArray row;
    for (const QString &k : keys)
        row << Variant(JsonPathText(json, k).value_or(QString()));
    SetDataArray(item.RawData.RawValues, row, false);
}
