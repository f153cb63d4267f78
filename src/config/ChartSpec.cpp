#include "config/ChartSpec.h"

#include "config/ConfigNumbers.h"
#include "core/Logging.h"
#include "core/OptionStore.h"

#include <cmath>
#include <optional>

namespace {

TChartTyp TypeOfWord(const QString &word)
{
    static const QHash<QString, TChartTyp> types = {
        {QStringLiteral("bar"), ctBar},       {QStringLiteral("bar2"), ctBar},
        {QStringLiteral("hbar"), ctBar},      {QStringLiteral("line"), ctLine},
        {QStringLiteral("line2"), ctLine},    {QStringLiteral("vbar"), ctVbar},
        {QStringLiteral("vbarfilled"), ctVbarFilled}, {QStringLiteral("scatter"), ctScatter},
        {QStringLiteral("filled"), ctFilled}, {QStringLiteral("3d"), ct3d},
    };
    return types.value(word, ctLine);
}

// The settings text, lower-cased and ended by a blank: a key's value is what follows the
// first "key:" anywhere in it.
class TSettings
{
public:
    explicit TSettings(const QString &rest) : m_text(rest.toLower() + QLatin1Char(' ')) {}

    // The value of `key`; nullopt when the key does not occur.
    std::optional<QString> Value(const QString &key) const
    {
        const qsizetype at = m_text.indexOf(key + QLatin1Char(':'));
        if (at < 0)
            return std::nullopt;
        const QString rest = m_text.mid(at + key.size() + 1).trimmed();
        // An expression keeps its blanks: it ends after its first "}}".
        if (rest.startsWith(QLatin1String("{{"))) {
            const qsizetype close = rest.indexOf(QLatin1String("}}"), 2);
            if (close >= 0)
                return rest.left(close + 2);
        }
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        return blank < 0 ? rest : rest.left(blank);
    }
    QString Value(const QString &key, const QString &def) const { return Value(key).value_or(def); }

private:
    QString m_text;
};

// An integer when the text is one, else the text itself; nothing for an absent key.
Variant NumberOrText(const std::optional<QString> &value)
{
    if (!value)
        return Variant();
    qint64 n = 0;
    if (ParseConfigInt64(*value, &n))
        return Variant(n);
    return Variant(*value);
}

qint32 ColourSetting(const TSettings &s, const QString &key, const QString &def, TLoadEngine &engine)
{
    qint32 colour = -1;
    if (!ParseConfigColor(engine.ReplaceUserVariables(s.Value(key, def)), &colour))
        return -1;
    return colour;
}

qint64 CurrencyOf(const QString &text)
{
    bool ok = false;
    const double d = ParseLocaleDouble(text, &ok);
    // Four decimals, as a currency value keeps them; what does not fit is not a threshold.
    const double scaled = std::round(d * 10000.0);
    if (!ok || !std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
        return 0;
    return qint64(scaled);
}

} // namespace

void AddChart(TConfigItem &item, const QString &spec, TLoadEngine &engine)
{
    WriteLog(QStringLiteral("Configuration.AddChart"), spec, logDebug);
    const QString text = spec.trimmed() + QLatin1Char(' ');
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    TChartData &c = item.ChartData;
    c.ChartType = TypeOfWord(text.left(blank).toLower());
    const TSettings s(text.mid(blank + 1));

    const QString scale = s.Value(QStringLiteral("scale"), QStringLiteral("linear"));
    if (scale == QLatin1String("linear"))
        c.Scale = csLinear;
    else if (scale == QLatin1String("log"))
        c.Scale = csLog2;
    const bool bar = c.ChartType == ctBar;
    auto withDefault = [&](const char *key, const char *barDefault) {
        std::optional<QString> v = s.Value(QLatin1String(key));
        if (!v && bar)
            v = QString::fromLatin1(barDefault);
        return v;
    };
    c.Max = NumberOrText(withDefault("max", "100"));
    c.Min = NumberOrText(withDefault("min", "0"));
    c.Series1 = NumberOrText(s.Value(QStringLiteral("series1")));
    c.Series2 = NumberOrText(s.Value(QStringLiteral("series2")));
    c.Series3 = NumberOrText(s.Value(QStringLiteral("series3")));
    c.Color1 = ColourSetting(s, QStringLiteral("color1"), QStringLiteral("00aa00"), engine);
    c.Color2 = ColourSetting(s, QStringLiteral("color2"), QStringLiteral("00aaaa"), engine);
    c.Color3 = ColourSetting(s, QStringLiteral("color3"), QStringLiteral("0000cc"), engine);
    c.TValue = CurrencyOf(s.Value(QStringLiteral("threshold"), QStringLiteral("0")));
    c.Width = ConfigIntDef(s.Value(QStringLiteral("width"), QString()), 0);
    c.Height = ConfigIntDef(s.Value(QStringLiteral("height"), QString()), 1);
    c.Points = ConfigIntDef(s.Value(QStringLiteral("points"), QString()), 0);
    if (c.Points > MaxChartPoints) {
        // Each point of each series is kept: a mistyped number must not take the memory.
        WriteLog(QStringLiteral("Configuration.AddChart"),
                 QStringLiteral("%1: points %2 above %3; %3 used").arg(item.ID).arg(c.Points).arg(MaxChartPoints), logError);
        c.Points = MaxChartPoints;
    }
    c.Border = s.Value(QStringLiteral("border"), QStringLiteral("1")) == QLatin1String("1");
    c.RowId = NumberOrText(s.Value(QStringLiteral("row-id")));

    // The chart takes a value line of its own, unless the display places it already.
    const QString display = OptionText(item, QStringLiteral("display"));
    if (!display.toLower().contains(QLatin1String("%chart%"))) {
        const QString withChart = display.isEmpty() ? QStringLiteral("%chart%") : display + QStringLiteral("|%chart%");
        item.Display = withChart;
        SetOption(item, QStringLiteral("display"), withChart);
    }
}
