/*
 * Substitutes row values into display templates. ReplaceValues handles numbered tags %1, %2...,
 * and WmiReplaceValues handles named tags %name%. Both pass each found tag to ReplacePlaceholder,
 * which applies an optional "[spec]" conversion, the null-result text, default double formatting
 * and an optional regex rewrite. Both also write the null-result text into empty or null row
 * entries, even when the template has no tags. An exception inside either is caught for the whole
 * template, logged with ErrorInfo, and gives an empty text.
 */
#include "engine/Placeholders.h"

#include "core/Logging.h"
#include "core/SharedState.h"
#include "engine/FormatDisplayValue.h"
#include "engine/NumberText.h"
#include "engine/RegexRewrite.h"
#include "engine/ValueText.h"
#include "engine/ErrorInfo.h"

namespace {

// Fills empty and null values of the row with the "null-result" text.
void FillNullValue(Variant &value, const QString &nullResult)
{
    if (value.isEmptyOrNull())
        value = Variant(nullResult);
}

} // namespace

qsizetype ReplacePlaceholder(QString &text, qsizetype pos, qsizetype tagLength, const Variant &value,
                             const QString &regex, const QString &regexr)
{
    qsizetype end = pos + tagLength;
    Variant v = value;
    bool withSpec = false;
    // A spec counts only when '[' directly follows the tag and a ']' closes it. An unclosed '['
    // stays literal. The first ']' ends the spec, so a spec cannot contain ']'.
    if (end < text.size() && text[end] == QLatin1Char('[')) {
        const qsizetype close = text.indexOf(QLatin1Char(']'), end + 1);
        if (close >= 0) {
            v = FormatDisplayValue(text.mid(end + 1, close - end - 1), v);
            end = close + 1;
            withSpec = true;
        }
    }
    QString valueText;
    // Tested after the conversion, so a spec that yields an empty value also shows the null-result
    // text.
    if (v.isEmptyOrNull()) {
        valueText = TextStrings()->nullResult;
    } else if (v.type() == VarType::String) {
        valueText = v.stringRef(); // as it is; no locale needed
    } else {
        const QLocale locale;
        // Only doubles without a spec use the pattern form; a double produced by a spec goes
        // through ValueToText.
        if (!withSpec && v.type() == VarType::Double)
            valueText = FormatFloatPattern(v.toDouble(nullptr, locale), locale);
        else
            valueText = ValueToText(v, locale);
    }
    // The rewrite also applies to the null-result text.
    if (!regex.isEmpty())
        valueText = RegexRewrite(valueText, regex, regexr);
    // The replaced span includes the spec, so all of "%1[x]" is replaced.
    text.replace(pos, end - pos, valueText);
    return pos + valueText.size();
}

QString WmiReplaceValues(const QString &tmpl, const TStringArray &titles, TVarArray &row, const QString &regex,
                         const QString &regexr)
{
    try {
        const QString nullResult = TextStrings()->nullResult;
        QString text = tmpl;
        // A named tag needs two '%'. With fewer, the loop still runs to fill the null values.
        const bool mayHaveTags = text.count(QLatin1Char('%')) >= 2;
        // Only the first min(titles, row) entries are filled and matched; any other values stay as
        // they are.
        const qsizetype count = std::min(titles.size(), row.size());
        for (qsizetype k = 0; k < count; ++k) {
            FillNullValue(row[k], nullResult);
            const QString &name = titles[k];
            if (!mayHaveTags || name.isEmpty())
                continue;
            const QString tag = QLatin1Char('%') + name + QLatin1Char('%');
            qsizetype from = 0;
            for (;;) {
                const qsizetype pos = text.indexOf(tag, from, Qt::CaseInsensitive);
                if (pos < 0)
                    break;
                // The search resumes after the inserted text, so a value containing its own tag
                // does not loop.
                from = ReplacePlaceholder(text, pos, tag.size(), row[k], regex, regexr);
            }
        }
        return text;
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("WmiReplaceValues"), ErrorInfo(tmpl, e), e, logError);
        return {};
    }
}

QString WmiReplaceValues(const QString &tmpl, const TConfigItem &item, TVarArray &row, const QString &regex,
                         const QString &regexr)
{
    return WmiReplaceValues(tmpl, item.RawData.Titles, row, regex, regexr);
}

QString ReplaceValues(const QString &tmpl, TVarArray &row, const QString &regex, const QString &regexr)
{
    try {
        const QString nullResult = TextStrings()->nullResult;
        QString text = tmpl;
        const bool mayHaveTags = text.contains(QLatin1Char('%'));
        // Runs from the highest number down. Otherwise, in "%12" with 12 values, the %1 pass would
        // take "%1" and leave a stray "2".
        for (qsizetype i = row.size() - 1; i >= 0; --i) {
            FillNullValue(row[i], nullResult);
            if (!mayHaveTags)
                continue;
            const QString tag = QLatin1Char('%') + QString::number(i + 1);
            // Search backwards, each time only in the text before the last replacement, so
            // that a value containing its own tag is not replaced again.
            qsizetype from = text.size() - tag.size();
            while (from >= 0) {
                const qsizetype pos = text.lastIndexOf(tag, from);
                if (pos < 0)
                    break;
                ReplacePlaceholder(text, pos, tag.size(), row[i], regex, regexr);
                // The next match must end at or before this tag's start, which keeps inserted text
                // out of later searches for the same tag.
                from = pos - tag.size();
            }
        }
        return text;
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("ReplaceValues"), ErrorInfo(tmpl, e), e, logError);
        return {};
    }
}

QString ReplaceValuesOf(const QString &tmpl, TVarArray row)
{
    // `row` is a copy, so null filling never reaches the caller's row.
    return ReplaceValues(tmpl, row, QString(), QString());
}
