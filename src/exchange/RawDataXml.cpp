/*
 * Turns an item's values into the XML text one instance serves and another reads back, and parses
 * that text again. CreateRawDataXml writes an <orvane> root carrying the program version, a
 * <raw_values> part of rows of typed <data> cells named by the item's titles, and a
 * <display_values> part of text and display pairs. ConvertXmlToData walks the same shape through
 * ReadRawValues and ReadDisplayValues and commits what it read only once the whole text has
 * parsed. XmlEscape and WithoutChartMarker shape every string written.
 */
#include "exchange/RawDataXml.h"

#include "core/AppPaths.h"
#include "core/FileVersion.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "exchange/ExchangeValues.h"

#include <QXmlStreamReader>

#include <stdexcept>

namespace {
bool XmlChar(char32_t c)
{
    // The Char production of XML 1.0: tab, line feed, carriage return and the ranges above; any
    // other control character cannot appear in a document even escaped.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

const QString &ProgramVersion()
{
    // Read once from the executable's own version data and then shared; a function-local static is
    // initialised once even when several threads ask first.
    static const QString version = FileVersionText(ExecutablePath(), false);
    return version;
}
} // namespace

QString WithoutChartMarker(const QString &line)
{
    const qsizetype at = line.indexOf(QLatin1String("%chart%"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return line;
    QString s = line;
    // 7 is the length of "%chart%". Example: "CPU %chart% " becomes "CPU".
    s.remove(at, 7);
    return s.trimmed();
}

QString XmlEscape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        char32_t c = ch.unicode();
        // A valid surrogate pair is copied as it stands; checking it before the range test
        // matters, because each half alone lies outside XmlChar.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += ch;
            out += text.at(++i);
            continue;
        }
        // A lone surrogate or a forbidden character such as U+0001 becomes U+FFFD, so the text
        // always parses on the other side.
        if (ch.isSurrogate() || !XmlChar(c)) {
            out += QChar(0xFFFD);
            continue;
        }
        switch (c) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\r': out += QLatin1String("&#13;"); break; // parsers would fold it otherwise
        default: out += ch;
        }
    }
    return out;
}

QString CreateRawDataXml(const TConfigItem &item)
{
    try {
        const TItemData &d = item.RawData;
        QString x;
        x.reserve(512);
        x += QLatin1String("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<orvane version=\"");
        x += XmlEscape(ProgramVersion());
        x += QLatin1String("\"><raw_values>");
        for (const TVarArray &row : d.RawValues) {
            x += QLatin1String("<row>");
            for (qsizetype c = 0; c < row.size(); ++c) {
                const Variant &v = row.at(c);
                x += QLatin1String("<data");
                // A cell gets a name attribute only when the item has a title for its column;
                // cells beyond the titles carry only their type.
                if (c < d.Titles.size()) {
                    x += QLatin1String(" name=\"");
                    // Tabs and line feeds in an attribute would come back as spaces.
                    x += XmlEscape(d.Titles.at(c))
                             .replace(QLatin1Char('\t'), QLatin1String("&#9;"))
                             .replace(QLatin1Char('\n'), QLatin1String("&#10;"));
                    x += QLatin1Char('"');
                }
                x += QLatin1String(" type=\"");
                // The numeric type code lets the reader rebuild the same kind of value through
                // ExchangeValue.
                x += QString::number(v.typeCode());
                x += QLatin1String("\">");
                x += XmlEscape(ExchangeText(v));
                x += QLatin1String("</data>");
            }
            x += QLatin1String("</row>");
        }
        x += QLatin1String("</raw_values><display_values>");
        // Text and Results may differ in length; the longer list sets the number of display rows
        // and the shorter one counts as empty beyond its end.
        const qsizetype lines = std::max(d.Text.size(), d.Results.size());
        for (qsizetype i = 0; i < lines; ++i) {
            const QString text = WithoutChartMarker(i < d.Text.size() ? d.Text.at(i) : QString());
            const QString display = WithoutChartMarker(i < d.Results.size() ? d.Results.at(i) : QString());
            // A line whose text and display are both empty after the chart marker is removed is
            // not written at all.
            if (text.isEmpty() && display.isEmpty())
                continue;
            x += QLatin1String("<row>");
            // Each part is written only when its list reaches this line; ReadDisplayValues keeps a
            // row only when it finds both parts.
            if (i < d.Text.size())
                x += QLatin1String("<text>") + XmlEscape(text) + QLatin1String("</text>");
            if (i < d.Results.size())
                x += QLatin1String("<display>") + XmlEscape(display) + QLatin1String("</display>");
            x += QLatin1String("</row>");
        }
        x += QLatin1String("</display_values></orvane>");
        return x;
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("CreateRawDataXml"), item.uid, e, logError);
        return {};
    }
}

namespace {
// Reads the elements of <raw_values>; the reader stands on its start tag.
void ReadRawValues(QXmlStreamReader &r, TItemData &data)
{
    bool firstRow = true;
    QStringList titles;
    // Each child of <raw_values> is a row and each child of a row is a cell; the first loop ends
    // at </raw_values>, the inner one at the row's end tag.
    while (r.readNextStartElement()) {
        TVarArray row;
        int filled = 0;
        while (r.readNextStartElement()) {
            row.append(Variant());
            if (r.name() != QLatin1String("data")) {
                r.skipCurrentElement();
                continue;
            }
            const QXmlStreamAttributes attrs = r.attributes();
            // Titles come from the name attributes of the first row only; later rows are assumed
            // to have the same columns.
            if (firstRow)
                titles << attrs.value(QLatin1String("name")).toString();
            const QString typeText = attrs.value(QLatin1String("type")).toString();
            const QString text = r.readElementText(QXmlStreamReader::SkipChildElements);
            bool typeOk = false;
            const uint type = typeText.toUInt(&typeOk);
            // A type attribute that is missing or not an unsigned number leaves the cell as plain
            // text.
            row[filled++] = typeOk ? ExchangeValue(text, quint16(type)) : Variant(text);
        }
        firstRow = false;
        data.RawValues.append(row);
    }
    // The titles read are appended after those the item already had.
    SetStringArray(data.Titles, data.Titles + titles);
}

void ReadDisplayValues(QXmlStreamReader &r, TItemData &data)
{
    while (r.readNextStartElement()) {
        QString text, display;
        bool hasText = false, hasDisplay = false;
        while (r.readNextStartElement()) {
            // Only the first <text> and the first <display> of a row are read; repeats and any
            // other element are skipped whole.
            if (r.name() == QLatin1String("text") && !hasText) {
                hasText = true;
                text = r.readElementText(QXmlStreamReader::SkipChildElements);
            } else if (r.name() == QLatin1String("display") && !hasDisplay) {
                hasDisplay = true;
                display = r.readElementText(QXmlStreamReader::SkipChildElements);
            } else {
                r.skipCurrentElement();
            }
        }
        // A row missing either part is dropped, so Text and Results grow together and stay the
        // same length.
        if (hasText && hasDisplay) {
            data.Text.append(text);
            data.Results.append(display);
        }
    }
}
} // namespace

bool ConvertXmlToData(const QString &text, TItemData &data, bool &rawFound, bool &displayFound)
{
    const QString method = QStringLiteral("ConvertXmlToData");
    WriteLog(method, QString(), logDebug);
    rawFound = false;
    displayFound = false;
    try {
        // An empty or blank answer returns false without a LastError.
        if (text.trimmed().isEmpty())
            return false; // no document at all, as opposed to a broken one
        // Work on copies so that a document broken half-way leaves no half of it behind.
        TItemData work = data;
        QXmlStreamReader r(text);
        // Text with no element at all is an error only when the reader reported one; otherwise it
        // is just not a document.
        if (!r.readNextStartElement()) {
            if (r.hasError())
                throw std::runtime_error(r.errorString().toStdString());
            return false;
        }
        // The root name is compared without regard to case, the names of its parts with case.
        if (r.name().toString().toLower() != QLatin1String("orvane"))
            return false;
        bool raw = false, display = false;
        while (r.readNextStartElement()) {
            // Only the first <raw_values> and the first <display_values> are read; any further
            // copy is skipped.
            if (r.name() == QLatin1String("raw_values") && !raw) {
                raw = true;
                ReadRawValues(r, work);
            } else if (r.name() == QLatin1String("display_values") && !display) {
                display = true;
                ReadDisplayValues(r, work);
            } else {
                r.skipCurrentElement();
            }
        }
        // Anything after the root must still be well formed.
        while (!r.atEnd() && !r.hasError())
            r.readNext();
        // Example: "<orvane/>junk" fails here with the reader's line, column and message, and
        // `data` keeps its old values.
        if (r.hasError())
            throw std::runtime_error(QStringLiteral("line %1, column %2: %3")
                                         .arg(r.lineNumber())
                                         .arg(r.columnNumber())
                                         .arg(r.errorString())
                                         .toStdString());
        // Copied back only now, after every check has passed.
        data = work;
        rawFound = raw;
        displayFound = display;
        // A document with only <display_values> still fills the display lines but returns false.
        return raw;
    } catch (const std::exception &e) {
        WriteLog(method, QString(), e, logError);
        // The item keeps its values and only gains the message.
        data.LastError = QString::fromUtf8(e.what());
        return false;
    }
}
