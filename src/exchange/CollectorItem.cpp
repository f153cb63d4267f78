/*
 * Fills an item with the XML text published under its "name" option, parsed into the item's raw
 * data, and keeps at most "maxrows" rows of it.
 */
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "exchange/RawDataXml.h"
#include "exchange/SharedBlocks.h"

void GetCollector(PConfigItem pItem)
{
    const QString method = QStringLiteral("GetCollector");
    if (!pItem)
        return;
    TConfigItem &item = *pItem;
    const QString name = OptionText(item, QStringLiteral("name")).trimmed();
    if (name.isEmpty())
        return;
    WriteLog(method, name, logDebug);
    const int maxRows = OptionInt(item, QStringLiteral("maxrows"), 1);
    const QString text = GetCollectorData(name);
    // Empty text is taken to mean that nothing was published.
    if (text.isEmpty()) {
        item.RawData.LastError = QStringLiteral("No data published under \"%1\"").arg(name);
        return;
    }
    bool raw = false, display = false;
    if (ConvertXmlToData(text, item.RawData, raw, display)) {
        TDataArray &rows = item.RawData.RawValues;
        // Rows are cut only when the text parsed. A negative maxrows counts as 0 and drops every
        // row; for example, maxrows 1 with 5 rows keeps only the first row.
        if (rows.size() > std::max(maxRows, 0))
            rows.resize(std::max(maxRows, 0));
    }
}
