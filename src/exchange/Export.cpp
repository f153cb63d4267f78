#include "exchange/Export.h"

#include "core/Logging.h"
#include "core/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <stdexcept>

#include <stdlib.h>
#include <unistd.h>

namespace {
enum TExportFormat { efPlain, efHtml, efXml, efRtf };

TExportFormat FormatOf(const QString &extension)
{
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

// "&" that begins a character or entity reference stays; every other becomes "&amp;".
QString EscapeMarkup(const QString &text)
{
    static const QRegularExpression reference(QStringLiteral("&(?:[A-Za-z][A-Za-z0-9]*|#[0-9]+|#[xX][0-9A-Fa-f]+);"));
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('\\') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
            out += QLatin1String("&amp;"); // an ampersand the writer wants taken literally
            ++i;
            continue;
        }
        switch (ch.unicode()) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        case '&':
            if (reference.match(text, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption).hasMatch())
                out += ch;
            else
                out += QLatin1String("&amp;");
            break;
        default:
            // Characters XML cannot carry at all.
            if (ch.unicode() < 0x20 && ch != QLatin1Char('\t') && ch != QLatin1Char('\n') && ch != QLatin1Char('\r'))
                out += QChar(0xFFFD);
            else
                out += ch;
        }
    }
    return out;
}

qsizetype FindMarker(const QString &text, const QString &marker, qsizetype from = 0)
{
    return text.indexOf(marker, from, Qt::CaseInsensitive);
}

// Replaces the first occurrence (any case) of `marker`.
void ReplaceFirst(QString &row, const QString &marker, const QString &with)
{
    const qsizetype at = FindMarker(row, marker);
    if (at >= 0)
        row.replace(at, marker.size(), with);
}

QString RowFor(const QString &rowTemplate, const QString &text, const QString *display)
{
    QString row = rowTemplate;
    ReplaceFirst(row, QStringLiteral("<orv-text>"), text);
    if (display) {
        ReplaceFirst(row, QStringLiteral("<orv-display>"), *display);
    } else {
        // For wide items and comments only the lower-case marker is removed.
        const qsizetype at = row.indexOf(QLatin1String("<orv-display>"));
        if (at >= 0)
            row.remove(at, 13);
    }
    ReplaceFirst(row, QStringLiteral("%chart%"), QString());
    return row;
}

class TTempFile
{
public:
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
        if (item.Style & StyleBold)
            t = QStringLiteral("<b>") + t + QStringLiteral("</b>");
        if (item.Style & StyleItalic)
            t = QStringLiteral("<i>") + t + QStringLiteral("</i>");
        if (item.Style & StyleUnderline)
            t = QStringLiteral("<u>") + t + QStringLiteral("</u>");
    } else if (f == efRtf) {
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
    const qsizetype fb = fa >= 0 ? FindMarker(tpl, fClose, fa + fOpen.size()) : -1;
    if (fa >= 0 && fb >= 0) {
        filter = QLatin1Char(',') + tpl.mid(fa + fOpen.size(), fb - fa - fOpen.size()).toLower() + QLatin1Char(',');
        // The element goes together with the one character after it (its line end).
        tpl.remove(fa, std::min(tpl.size(), fb + fClose.size() + 1) - fa);
    }
    const QString iOpen = QStringLiteral("<orv-items>"), iClose = QStringLiteral("</orv-items>");
    const qsizetype ia = FindMarker(tpl, iOpen);
    const qsizetype ib = ia >= 0 ? FindMarker(tpl, iClose, ia + iOpen.size()) : -1;
    if (ia < 0 || ib < 0) {
        WriteLog(QStringLiteral("ExportToFile"), QStringLiteral("Items section is missing or invalid"), logError);
        return false;
    }
    QString out = tpl.left(ia);
    const QString rowTemplate = tpl.mid(ia + iOpen.size(), ib - ia - iOpen.size());
    const auto cell = [&](const TConfigItem &item, const QString &text) {
        return StyleExportText(item, EscapeExportText(text, extension), extension);
    };
    for (const TConfigItem &item : items) {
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
                out += RowFor(rowTemplate, cell(item, r), nullptr);
        } else {
            const TItemData &d = item.RawData;
            for (qsizetype i = 0; i < d.Text.size(); ++i) {
                const QString display = cell(item, i < d.Results.size() ? d.Results.at(i) : QString());
                out += RowFor(rowTemplate, cell(item, d.Text.at(i)), &display);
            }
        }
    }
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
        while (done < bytes.size()) {
            const ssize_t n = ::write(tmp.fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                const QString err = SystemErrorMessage();
                ::unlink(tmp.path.constData());
                throw std::runtime_error(("cannot write the export: " + err).toStdString());
            }
            done += n;
        }
        return QFile::decodeName(tmp.path);
    } catch (const std::exception &e) {
        WriteLog(method, templatePath, e, logError);
        return {};
    }
}
