#include "config/InfoFile.h"

#include "config/ConfigNumbers.h"
#include "config/TextMatch.h"
#include "core/Logging.h"
#include "core/MainThread.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Splits at CR LF, LF or CR; a final line end adds no empty line.
QStringList SplitListLines(const QString &text)
{
    QStringList out;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            out << text.mid(start, i - start);
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        out << text.mid(start);
    return out;
}

// What one load may read through include=: the files opened and the bytes read (the file
// itself counted too). A configuration whose includes fan out (each file including the next
// several times) would otherwise be read without end.
struct TReadBudget
{
    int includesLeft = TInfoFile::MaxIncludedFiles;
    qint64 bytesLeft = TInfoFile::MaxReadBytes;
    bool stopped = false; // logged once; later include= directives are left out quietly
};

// 1-based line of `pos` in `text` (lines end in CR LF).
qsizetype LineAt(const QString &text, qsizetype pos)
{
    return QStringView(text).left(pos).count(CrLf) + 1;
}

// Reads the file if it fits the budget; `ok` is false when it cannot be opened, `tooLarge`
// true when it holds more than the bytes left (it is then not used at all).
QByteArray ReadWholeFile(const QString &path, TReadBudget &budget, bool *ok, bool *tooLarge)
{
    *tooLarge = false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *ok = false;
        return QByteArray();
    }
    *ok = true;
    // Read in pieces up to the end, so that neither a file whose size is not known beforehand
    // (files of /proc) nor a growing one can pass the budget.
    QByteArray bytes;
    char piece[64 * 1024];
    for (qint64 n; (n = f.read(piece, sizeof piece)) > 0;) {
        if (bytes.size() + n > budget.bytesLeft) {
            *tooLarge = true;
            return QByteArray();
        }
        bytes.append(piece, n);
    }
    budget.bytesLeft -= bytes.size();
    return bytes;
}

// The decoded text of a file; empty when it cannot be read or does not fit the budget
// (`tooLarge` is then set, and the caller reports it).
QString ReadConfigFile(const QString &path, TReadBudget &budget, bool *tooLarge)
{
    bool ok = false;
    const QByteArray bytes = ReadWholeFile(path, budget, &ok, tooLarge);
    if (!ok) {
        WriteLog(QStringLiteral("TInfoFile.Create"), QStringLiteral("Cannot read ") + path, logError);
        return QString();
    }
    if (*tooLarge)
        return QString();
    bool invalid = false;
    QString text = DecodeConfigText(bytes, &invalid);
    if (invalid)
        WriteLog(QStringLiteral("TInfoFile.Create"),
                 QStringLiteral("Invalid UTF-8 replaced by U+FFFD in ") + path, logWarn);
    return text;
}

// Ends include expansion for this load, logging the file and line of the directive where it
// stopped and why.
void StopIncludes(TReadBudget &budget, const QString &text, qsizetype pos, const QStringList &chain, const QString &why)
{
    budget.stopped = true;
    WriteLog(QStringLiteral("TInfoFile.Create"),
             QStringLiteral("include= stopped at %1 line %2 (%3); this and later includes are left out")
                 .arg(chain.last(), QString::number(LineAt(text, pos)), why),
             logError);
}

// True when no further include= may be read: the budget of files is spent, a file did not fit
// the bytes left, or the program is ending (a quit signal asks a running load to stop).
bool IncludesStopped(TReadBudget &budget, const QString &text, qsizetype pos, const QStringList &chain)
{
    if (budget.stopped)
        return true;
    if (ApplicationTerminating())
        StopIncludes(budget, text, pos, chain, QStringLiteral("the program is ending"));
    else if (budget.includesLeft <= 0)
        StopIncludes(budget, text, pos, chain, QStringLiteral("more than %1 included files").arg(TInfoFile::MaxIncludedFiles));
    return budget.stopped;
}

// Expands the include= directives of `text` (read from the last file of `chain`). An included
// file is expanded the same way before it is put in place; a file already in the chain of
// includes, or one nested deeper than MaxIncludeDepth, is left out and logged. Every file read
// is added to `read` once. Once the budget is spent, directives are removed without reading.
QString ExpandIncludes(const QString &text, QStringList &chain, QStringList &read, TReadBudget &budget)
{
    static const QString directive = QStringLiteral("include=");
    qsizetype found = AsciiIndexOf(text, directive, 0);
    if (found < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (found >= 0) {
        out += QStringView(text).mid(pos, found - pos);
        const qsizetype nameStart = found + directive.size();
        const qsizetype eol = text.indexOf(CrLf, nameStart);
        QString name = eol < 0 ? text.mid(nameStart) : text.mid(nameStart, eol - nameStart);
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QFileInfo info(name);
        if (!name.isEmpty() && (!info.exists() || !info.isFile()) && !budget.stopped) {
            // The directive goes; the user learns which file was not there and where it was named.
            WriteLog(QStringLiteral("TInfoFile.Create"),
                     QStringLiteral("include= of %1 left out (%2 line %3): %4")
                         .arg(info.absoluteFilePath(), chain.last(), QString::number(LineAt(text, found)),
                              info.exists() ? QStringLiteral("not a regular file") : QStringLiteral("no such file")),
                     logWarn);
        } else if (!name.isEmpty() && !IncludesStopped(budget, text, found, chain)) {
            const QString canonical = info.canonicalFilePath();
            if (chain.contains(canonical)) {
                WriteLog(QStringLiteral("TInfoFile.Create"),
                         QStringLiteral("include= of a file that includes itself left out: ") + name, logWarn);
            } else if (chain.size() > TInfoFile::MaxIncludeDepth) {
                WriteLog(QStringLiteral("TInfoFile.Create"),
                         QStringLiteral("include= nested too deep, left out: ") + name, logWarn);
            } else {
                --budget.includesLeft;
                if (!read.contains(canonical))
                    read.append(canonical);
                bool tooLarge = false;
                const QString included = ReadConfigFile(canonical, budget, &tooLarge);
                if (tooLarge) {
                    StopIncludes(budget, text, found, chain,
                                 QStringLiteral("%1 would pass the %2 MiB a configuration may read")
                                     .arg(name, QString::number(TInfoFile::MaxReadBytes >> 20)));
                } else {
                    chain.append(canonical);
                    out += ExpandIncludes(included, chain, read, budget);
                    chain.removeLast();
                }
            }
        }
        if (eol < 0) {
            pos = text.size();
            break;
        }
        out += CrLf;
        pos = eol + 2;
        found = AsciiIndexOf(text, directive, pos);
    }
    out += QStringView(text).mid(pos);
    return out;
}

int HexPair(const QString &s, int at)
{
    bool ok = false;
    const int v = s.mid(at, 2).toInt(&ok, 16);
    // "+f" or " f" would convert but are no hexadecimal pair.
    if (!ok || !s.at(at).isLetterOrNumber() || !s.at(at + 1).isLetterOrNumber())
        return 0;
    return v;
}

} // namespace

QString DecodeConfigText(const QByteArray &bytes, bool *invalid)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString raw = decoder.decode(view);
    if (invalid)
        *invalid = decoder.hasError();
    QString out;
    out.reserve(raw.size() + raw.size() / 32 + 2);
    const qsizetype n = raw.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('\r')) {
            out += CrLf;
            if (i + 1 < n && raw.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            out += CrLf;
        } else {
            out += c;
        }
    }
    if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n')))
        out += CrLf;
    return out;
}

TInfoFile::TInfoFile(const QString &fileName) : fFileName(fileName)
{
    try {
        const QFileInfo info(fileName);
        if (fileName.isEmpty() || !info.exists())
            return;
        QStringList chain{info.canonicalFilePath()};
        ffiles = chain;
        TReadBudget budget;
        bool tooLarge = false;
        const QString text = ReadConfigFile(fileName, budget, &tooLarge);
        if (tooLarge)
            WriteLog(QStringLiteral("TInfoFile.Create"),
                     QStringLiteral("%1 not read: larger than the %2 MiB a configuration may read")
                         .arg(fileName, QString::number(MaxReadBytes >> 20)),
                     logError);
        SetBuffer(ExpandIncludes(text, chain, ffiles, budget));
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("TInfoFile.Create"), fileName, e, logError);
        SetBuffer(QString());
    }
}

TInfoFile TInfoFile::fromBytes(const QByteArray &bytes)
{
    TInfoFile f;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        WriteLog(QStringLiteral("TInfoFile.Create"), QStringLiteral("Invalid UTF-8 replaced by U+FFFD"), logWarn);
    f.SetBuffer(text);
    return f;
}

void TInfoFile::SetBuffer(const QString &text)
{
    fbuffer = text;
    fbufferl.clear();
    if (fbuffer.isEmpty())
        return;
    fbufferl.reserve(1000);
    qsizetype start = 0;
    for (;;) {
        const qsizetype eol = fbuffer.indexOf(CrLf, start);
        if (eol < 0)
            break;
        fbufferl << fbuffer.mid(start, eol - start);
        start = eol + 2;
    }
    fbufferl << fbuffer.mid(start);
    fbufferl.squeeze();
}

int TInfoFile::FindSection(const QString &section) const
{
    const qsizetype want = section.size() + 2;
    for (int i = 0; i < fbufferl.size(); ++i) {
        const QString &l = fbufferl.at(i);
        if (l.size() == want && l.startsWith(QLatin1Char('[')) && l.endsWith(QLatin1Char(']'))
            && AsciiEquals(QStringView(l).mid(1, section.size()), section))
            return i;
    }
    return -1;
}

int TInfoFile::FindKey(const QString &section, const QString &key, bool asciiOnly) const
{
    const int header = FindSection(section);
    if (header < 0)
        return -1;
    for (int i = header + 1; i < fbufferl.size(); ++i) {
        const QString &l = fbufferl.at(i);
        if (l.startsWith(QLatin1Char('[')))
            return -1;
        if (l.size() <= key.size() || l.at(key.size()) != QLatin1Char('='))
            continue;
        const QStringView head = QStringView(l).left(key.size());
        const bool same = asciiOnly ? AsciiEquals(head, key) : head.compare(key, Qt::CaseInsensitive) == 0;
        if (same)
            return i;
    }
    return -1;
}

bool TInfoFile::SectionExists(const QString &section) const
{
    return AsciiIndexOf(fbuffer, QString(QLatin1Char('[') + section + QStringLiteral("]\r\n"))) >= 0;
}

bool TInfoFile::StringExists(const QString &section, const QString &key) const
{
    return FindKey(section, key, true) >= 0;
}

QString TInfoFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    return ReadString(section, key, def, nullptr);
}

QString TInfoFile::ReadString(const QString &section, const QString &key, const QString &def, int *lineIndex) const
{
    const int i = FindKey(section, key, false);
    if (lineIndex)
        *lineIndex = i;
    if (i < 0)
        return def;
    return fbufferl.at(i).mid(key.size() + 1);
}

qint32 TInfoFile::ReadInteger(const QString &section, const QString &key, qint32 def) const
{
    return ConfigIntDef(ReadString(section, key, QString()), def);
}

bool TInfoFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    const QString v = ReadString(section, key, QString());
    if (v.isEmpty())
        return def;
    return (ConfigIntDef(v, def ? 1 : 0) & 0xff) != 0;
}

qint32 TInfoFile::ReadBgr(const QString &section, const QString &key, qint32 def) const
{
    const QString v = ReadString(section, key, QString());
    if (v.size() != 6)
        return def;
    return HexPair(v, 4) | (HexPair(v, 2) << 8) | (HexPair(v, 0) << 16);
}

qint32 TInfoFile::ReadRgb(const QString &section, const QString &key, qint32 def) const
{
    const QString v = ReadString(section, key, QString());
    if (v.size() != 6)
        return def;
    return HexPair(v, 0) | (HexPair(v, 2) << 8) | (HexPair(v, 4) << 16);
}

QStringList TInfoFile::ReadHeader() const
{
    qsizetype cut = fbuffer.indexOf(QStringLiteral("\r\n["));
    if (cut < 0)
        cut = fbuffer.indexOf(QLatin1Char('['));
    return SplitListLines(cut < 0 ? fbuffer : fbuffer.left(cut));
}

QString TInfoFile::ReadSection(const QString &section) const
{
    const QString text = fbuffer + CrLf;
    const QString header = QLatin1Char('[') + section + QLatin1Char(']');
    qsizetype at = text.indexOf(CrLf + header);
    qsizetype end;
    if (at >= 0) {
        end = at + 2 + header.size();
    } else {
        at = text.indexOf(header);
        if (at < 0)
            return QString();
        end = at + header.size();
    }
    // Everything up to and including the character after ']'.
    QString rest = text.mid(end + 1);
    // An empty section directly followed by the next header: the header's CR is gone.
    if (rest.startsWith(QStringLiteral("\n[")))
        rest.clear();
    const qsizetype next = rest.indexOf(QStringLiteral("\r\n["));
    if (next >= 0)
        rest.truncate(next);
    qsizetype a = 0;
    qsizetype b = rest.size();
    while (a < b && rest.at(a).unicode() <= 32)
        ++a;
    while (b > a && rest.at(b - 1).unicode() <= 32)
        --b;
    return rest.mid(a, b - a) + CrLf;
}

QStringList TInfoFile::ReadSectionValues(const QString &section) const
{
    QStringList out;
    ReadSectionValues(section, &out);
    return out;
}

void TInfoFile::ReadSectionValues(const QString &section, QStringList *list) const
{
    if (!list)
        return;
    const QString text = ReadSection(section);
    QStringList entries;
    QString current;
    qsizetype start = 0;
    for (;;) {
        const qsizetype eol = text.indexOf(CrLf, start);
        if (eol < 0)
            break;
        const QStringView line = QStringView(text).mid(start, eol - start);
        start = eol + 2;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.endsWith(QLatin1Char('\\'))) {
            current += line.chopped(1);
            continue;
        }
        current += line;
        if (entries.size() >= MaxSectionEntries)
            throw TSectionTooLarge("Section [" + section.toStdString() + "] has more than "
                                   + std::to_string(MaxSectionEntries) + " entries");
        entries << current;
        current.clear();
    }
    list->append(entries);
}

bool TInfoFile::Save(const QString &fileName) const
{
    try {
        QByteArray out;
        for (const QString &line : SplitListLines(fbuffer)) {
            out += line.toUtf8();
            out += "\r\n";
        }
        QSaveFile f(fileName);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        if (f.write(out) != out.size()) {
            f.cancelWriting();
            return false;
        }
        return f.commit();
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("TInfoFile.Save"), fileName, e, logError);
        return false;
    }
}
