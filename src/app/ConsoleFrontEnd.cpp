#include "app/ConsoleFrontEnd.h"

#include "config/Options.h"
#include "core/SharedState.h"
#include "engine/ChartText.h"
#include "engine/UserVariables.h"

namespace {

const QString ChartMarker = QStringLiteral("%chart%");

// The size a window would be given: the configured width and height; an unset height (the
// window fits its rows) counts as 0.
void PublishConfiguredSize(const TOptions &o)
{
    SetWindowVariables(qMax(o.width, 0), qMax(o.height, 0), 96.0);
}

} // namespace

TConsoleFrontEnd::TConsoleFrontEnd(FILE *out) : m_out(out)
{
}

void TConsoleFrontEnd::PublishWindowVariables()
{
    // A load clears the user variables first; until its own options are read the previous
    // ones stand, as a window keeps its size until the new options resize it.
    PublishConfiguredSize(*Options());
}

void TConsoleFrontEnd::ApplyOptions(const TOptions &options)
{
    PublishConfiguredSize(options);
}

QStringList ConsoleLines()
{
    QStringList out;
    for (const TConfigItem &item : ConfigItems()) {
        if (!item.Active || item.Hidden != 0)
            continue;
        if (item.Page != CurrentPage() && !item.Global)
            continue;
        const TItemData &d = item.RawData;
        const qsizetype n = qMax(d.Text.size(), d.Results.size());
        int chartNumber = 0;
        for (qsizetype i = 0; i < n; ++i) {
            QString label = d.Text.value(i);
            QString value = d.Results.value(i);
            // A chart shows as text: its bars, or the last values of its history.
            const qsizetype marker = value.indexOf(ChartMarker, 0, Qt::CaseInsensitive);
            if (marker >= 0) {
                value.replace(marker, ChartMarker.size(), ChartText(item, chartNumber++));
                value.remove(ChartMarker, Qt::CaseInsensitive);
            }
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
