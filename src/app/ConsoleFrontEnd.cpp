#include "app/ConsoleFrontEnd.h"

#include "core/SharedState.h"

QStringList ConsoleLines()
{
    QStringList out;
    for (const TConfigItem &item : ConfigItems) {
        if (!item.Active || item.Hidden != 0)
            continue;
        if (item.Page != CurrentPage && !item.Global)
            continue;
        const TItemData &d = item.RawData;
        const qsizetype n = qMax(d.Text.size(), d.Results.size());
        for (qsizetype i = 0; i < n; ++i) {
            QString label = d.Text.value(i);
            QString value = d.Results.value(i);
            // A chart has no place in the terminal; its marker line stays empty.
            value.replace(QStringLiteral("%chart%"), QString(), Qt::CaseInsensitive);
            // "&&" is how a configuration writes one ampersand.
            label.replace(QStringLiteral("&&"), QStringLiteral("&"));
            value.replace(QStringLiteral("&&"), QStringLiteral("&"));
            out << label + QLatin1Char('\t') + value;
        }
    }
    return out;
}

void TConsoleFrontEnd::UpdateEntries()
{
    QByteArray text;
    for (const QString &line : ConsoleLines())
        text += line.toLocal8Bit() + '\n';
    text += '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), m_out);
    std::fflush(m_out);
}
