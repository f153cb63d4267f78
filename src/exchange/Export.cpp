/*
 * Builds a text export of the config items from a template file and writes it to a new temporary
 * file. An optional <orv-filter> list in the template picks items by uid, and its <orv-items>
 * section is parsed once into a row template. BuildExport then emits one row per comment, per
 * wide-item result line, or per text/display pair. Each value is escaped for the format named by
 * the file extension (plain, HTML, XML or RTF) and then styled. ExportToFile returns the temporary
 * file's path, or an empty string after logging a failure.
 */
#include "exchange/Export.h"

#include "core/Logging.h"
#include "core/SystemError.h"
#include "exchange/RawDataXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace {
enum TExportFormat { efPlain, efHtml, efXml, efRtf };

TExportFormat FormatOf(const QString &extension)
{
    // Matching ignores case and a leading dot. Any unknown extension, such as "txt", exports as
    // plain text.
    QString e = extension.toLower();
    if (e.startsWith(QLatin1Char('.')))
        e.remove(0, 1);
    if (e == QLatin1String("html") || e == QLatin1String("htm"))
        return efHtml;
    if (e == QLatin1String("xml"))
        return efXml;
    if (e == QLatin1String("rtf"))
        return efRtf;
    return efPlain;
}

// The references of XML's five predefined entities, which a value may already hold.
bool PredefinedEntityAt(const QString &text, qsizetype at)
{
    // Compares only at the given position, so "&amp;x" matches at 0 and a bare "&x" does not.
    for (const char *name : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
        const QLatin1String entity(name);
        if (QStringView(text).mid(at).startsWith(entity))
            return true;
    }
    return false;
}

// Text for HTML and XML. An "&" stays only where it begins one of the five predefined entities;
// any other "&" (numeric references and other entity names included) is data and becomes "&amp;".
// Characters XML 1.0 cannot carry (controls other than tab, line feed and CR, U+FFFE, U+FFFF,
// surrogates without their partner) become U+FFFD.
QString EscapeMarkup(const QString &text)
{
    const QChar replacement(0xFFFD);
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // A valid surrogate pair is copied whole. A lone surrogate falls through to the default
        // case and is replaced.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += ch;
            out += text.at(++i);
            continue;
        }
        if (ch == QLatin1Char('\\') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
            out += QLatin1String("&amp;"); // an ampersand the writer wants taken literally
            ++i;
            continue;
        }
        switch (ch.unicode()) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        // The apostrophe becomes a numeric reference, which both HTML and XML read.
        case '\'': out += QLatin1String("&#39;"); break;
        // For "a &amp; b & c", the first & begins a predefined entity and stays, while the second
        // becomes "&amp;".
        case '&': out += PredefinedEntityAt(text, i) ? QStringLiteral("&") : QStringLiteral("&amp;"); break;
        case '\t':
        case '\n':
        case '\r': out += ch; break;
        default:
            if (ch.unicode() < 0x20 || ch.unicode() == 0xFFFE || ch.unicode() == 0xFFFF || ch.isSurrogate())
                out += replacement;
            else
                out += ch;
        }
    }
    return out;
}

qsizetype FindMarker(const QString &text, const QString &marker, qsizetype from = 0)
{
    // Markers match in any case, so "<ORV-TEXT>" counts.
    return text.indexOf(marker, from, Qt::CaseInsensitive);
}

const QString TextMarker = QStringLiteral("<orv-text>");
const QString DisplayMarker = QStringLiteral("<orv-display>");
const QString ChartMarker = QStringLiteral("%chart%");

// The row template with the places of the first occurrence of each marker, found once. Rows are
// put together from its pieces, so text that goes into a row is never searched for markers.
struct TRowTemplate
{
    QString text;
    qsizetype textAt = -1;
    qsizetype displayAt = -1;      // any case
    qsizetype displayLowerAt = -1; // only as written in lower case
    qsizetype chartAt = -1;
};

TRowTemplate ParseRowTemplate(const QString &text)
{
    TRowTemplate t;
    t.text = text;
    t.textAt = FindMarker(text, TextMarker);
    t.displayAt = FindMarker(text, DisplayMarker);
    // A case-sensitive second search, used only for rows without a display.
    t.displayLowerAt = text.indexOf(DisplayMarker);
    t.chartAt = FindMarker(text, ChartMarker);
    return t;
}

// One row: <orv-text> becomes `text`; <orv-display> becomes `*display`, or without a display
// (wide items and comments) its lower-case form is removed; %chart% is removed. The markers
// never overlap, so their places in the template stay valid together.
QString RowFor(const TRowTemplate &t, const QString &text, const QString *display)
{
    struct TPiece
    {
        qsizetype at;
        qsizetype length;
        QString with;
    };
    std::vector<TPiece> pieces;
    // Each marker found becomes one replacement piece. The pieces are sorted so the template can
    // be copied in order between them.
    if (t.textAt >= 0)
        pieces.push_back({t.textAt, TextMarker.size(), text});
    const qsizetype displayAt = display ? t.displayAt : t.displayLowerAt;
    if (displayAt >= 0)
        pieces.push_back({displayAt, DisplayMarker.size(), display ? *display : QString()});
    if (t.chartAt >= 0)
        pieces.push_back({t.chartAt, ChartMarker.size(), QString()});
    // Template "<orv-display> = <orv-text>" with text "CPU" and display "5%" gives "5% = CPU",
    // because the display piece at 0 comes first.
    std::sort(pieces.begin(), pieces.end(), [](const TPiece &a, const TPiece &b) { return a.at < b.at; });
    QString row;
    row.reserve(t.text.size() + text.size() + (display ? display->size() : 0));
    qsizetype from = 0;
    for (const TPiece &p : pieces) {
        row += QStringView(t.text).mid(from, p.at - from);
        row += p.with;
        from = p.at + p.length;
    }
    // Only the first occurrence of each marker is replaced; later ones are copied as written.
    row += QStringView(t.text).mid(from);
    return row;
}

class TTempFile
{
public:
    // Owns the temporary file's descriptor and closes it when the export returns or throws.
    int fd = -1;
    QByteArray path;
    ~TTempFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

QString RtfEscape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const ushort c = ch.unicode();
        if (c == '\\' || c == '{' || c == '}') {
            out += QLatin1Char('\\');
            out += ch;
        } else if (c > 127) {
            out += QStringLiteral("\\u%1?").arg(c);
        } else {
            out += ch;
        }
    }
    return out;
}

QString EscapeExportText(const QString &text, const QString &extension)
{
    QString t = text;
    // A doubled "&&" collapses to one "&" before escaping, in every format.
    t.replace(QLatin1String("&&"), QLatin1String("&"));
    switch (FormatOf(extension)) {
    case efHtml:
    case efXml:
        return EscapeMarkup(t);
    case efRtf:
        return RtfEscape(t);
    case efPlain:
        break;
    }
    return t;
}

QString StyleExportText(const TConfigItem &item, const QString &text, const QString &extension)
{
    const TExportFormat f = FormatOf(extension);
    QString t = text;
    if (f == efHtml) {
        // Tags nest with bold innermost and underline outermost, so bold and italic "x" gives
        // "<i><b>x</b></i>".
        if (item.Style & StyleBold)
            t = QStringLiteral("<b>") + t + QStringLiteral("</b>");
        if (item.Style & StyleItalic)
            t = QStringLiteral("<i>") + t + QStringLiteral("</i>");
        if (item.Style & StyleUnderline)
            t = QStringLiteral("<u>") + t + QStringLiteral("</u>");
    } else if (f == efRtf) {
        // Each RTF control word ends with a space that delimits it from the text.
        if (item.Style & StyleBold)
            t = QStringLiteral("\\b ") + t + QStringLiteral("\\b0 ");
        if (item.Style & StyleItalic)
            t = QStringLiteral("\\i ") + t + QStringLiteral("\\i0 ");
        if (item.Style & StyleUnderline)
            t = QStringLiteral("\\ul ") + t + QStringLiteral("\\ulnone ");
    }
    return t;
}

bool BuildExport(const QString &templateText, const QString &extension, const TConfigArray &items, QString &output)
{
    QString tpl = templateText;
    QString filter;
    const QString fOpen = QStringLiteral("<orv-filter>"), fClose = QStringLiteral("</orv-filter>");
    const qsizetype fa = FindMarker(tpl, fOpen);
    // The close tag is searched for only after the open tag.
    const qsizetype fb = fa >= 0 ? FindMarker(tpl, fClose, fa + fOpen.size()) : -1;
    if (fa >= 0 && fb >= 0) {
        // "<orv-filter>CPU,Disk</orv-filter>" gives ",cpu,disk,". An item matches when its
        // lower-case uid, wrapped in commas, occurs there, so "Disk" matches and "dis" does not.
        filter = QLatin1Char(',') + tpl.mid(fa + fOpen.size(), fb - fa - fOpen.size()).toLower() + QLatin1Char(',');
        // The element goes together with the one character after it (its line end).
        tpl.remove(fa, std::min(tpl.size(), fb + fClose.size() + 1) - fa);
    }
    const QString iOpen = QStringLiteral("<orv-items>"), iClose = QStringLiteral("</orv-items>");
    const qsizetype ia = FindMarker(tpl, iOpen);
    const qsizetype ib = ia >= 0 ? FindMarker(tpl, iClose, ia + iOpen.size()) : -1;
    // Without a complete items section nothing is exported, and the failure is logged under
    // ExportToFile.
    if (ia < 0 || ib < 0) {
        WriteLog(QStringLiteral("ExportToFile"), QStringLiteral("Items section is missing or invalid"), logError);
        return false;
    }
    // Text before the items section is copied unescaped.
    QString out = tpl.left(ia);
    const TRowTemplate rowTemplate = ParseRowTemplate(tpl.mid(ia + iOpen.size(), ib - ia - iOpen.size()));
    const auto cell = [&](const TConfigItem &item, const QString &text) {
        return StyleExportText(item, EscapeExportText(text, extension), extension);
    };
    // A display line keeps the place of its chart in a "%chart%" of its own, which has no
    // meaning in a document.
    const auto line = [&](const TConfigItem &item, const QString &text) { return cell(item, WithoutChartMarker(text)); };
    for (const TConfigItem &item : items) {
        // Inactive items, hidden items and buttons are skipped, and so are items outside a given
        // filter.
        if (!item.Active || item.Hidden != 0)
            continue;
        if (!filter.isEmpty() && !filter.contains(QLatin1Char(',') + item.uid.toLower() + QLatin1Char(',')))
            continue;
        const QString id = item.ID.toUpper();
        if (id == QLatin1String("BUTTON"))
            continue;
        if (id == QLatin1String("COMMENT")) {
            out += RowFor(rowTemplate, cell(item, item.Desc), nullptr);
        } else if (item.Wide) {
            for (const QString &r : item.RawData.Results)
                out += RowFor(rowTemplate, line(item, r), nullptr);
        } else {
            const TItemData &d = item.RawData;
            // Each text line pairs with the result line of the same index. A missing result gives
            // an empty display.
            for (qsizetype i = 0; i < d.Text.size(); ++i) {
                const QString display = line(item, i < d.Results.size() ? d.Results.at(i) : QString());
                out += RowFor(rowTemplate, line(item, d.Text.at(i)), &display);
            }
        }
    }
    // The text after the closing items tag follows the rows unchanged.
    out += tpl.mid(ib + iClose.size());
    output = out;
    return true;
}

QString ExportToFile(const QString &templatePath, const TConfigArray &items)
{
    const QString method = QStringLiteral("ExportToFile");
    WriteLog(method, templatePath, logDebug);
    try {
        QFile f(templatePath);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(("cannot read " + templatePath + ": " + f.errorString()).toStdString());
        // The template is read as UTF-8 and the output is written as UTF-8.
        const QString templateText = QString::fromUtf8(f.readAll());
        const QString suffix = QFileInfo(templatePath).suffix();
        QString output;
        if (!BuildExport(templateText, suffix, items, output))
            return {};
        // A new file of our own: created exclusively and owner-only, never one someone prepared.
        const QString ext = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
        TTempFile tmp;
        tmp.path = QFile::encodeName(QDir::tempPath() + QStringLiteral("/tmpXXXXXX") + ext);
        tmp.fd = ::mkstemps(tmp.path.data(), int(QFile::encodeName(ext).size())); // O_EXCL, mode 0600
        if (tmp.fd < 0)
            throw std::runtime_error(("cannot create a temporary file: " + SystemErrorMessage()).toStdString());
        const QByteArray bytes = output.toUtf8();
        qsizetype done = 0;
        // write may take fewer bytes than asked. The loop resumes where it stopped and retries
        // after EINTR.
        while (done < bytes.size()) {
            const ssize_t n = ::write(tmp.fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            // A failed write removes the partial file before throwing, and TTempFile closes the
            // descriptor.
            if (n <= 0) {
                const QString err = SystemErrorMessage();
                ::unlink(tmp.path.constData());
                throw std::runtime_error(("cannot write the export: " + err).toStdString());
            }
            done += n;
        }
        // The file stays in place for the caller, and its path is decoded back from the local
        // 8-bit encoding.
        return QFile::decodeName(tmp.path);
    } catch (const std::exception &e) {
        WriteLog(method, templatePath, e, logError);
        return {};
    }
}
