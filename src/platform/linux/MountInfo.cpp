/*
 * Parses two kernel text tables: mountinfo lines into TMountEntry records and diskstats lines into
 * TDiskCounters. Malformed lines are skipped one by one rather than failing the whole parse. The
 * text fields of mountinfo pass through Unescape, which turns the kernel's octal escapes back into
 * bytes before UTF-8 decoding.
 */
#include "platform/Drives.h"

#include "platform/linux/TextLines.h"

namespace {

// mountinfo escapes space, tab, newline and backslash as three octal digits.
QString Unescape(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Needs three characters after the backslash, all of them octal, so "a\040b" becomes "a
        // b". Any other backslash is copied literally.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            const QByteArray oct = field.mid(i + 1, 3);
            bool ok = oct.size() == 3;
            for (char c : oct)
                ok = ok && c >= '0' && c <= '7';
            if (ok) {
                out.append(char(oct.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return QString::fromUtf8(out);
}

} // namespace

QList<TMountEntry> ParseMountInfo(const QByteArray &text)
{
    QList<TMountEntry> out;
    for (const QByteArrayView line : TTextLines(text)) {
        const QList<QByteArray> f = line.toByteArray().split(' ');
        // id parent major:minor root mountpoint options [optional fields...] - type source superoptions
        const qsizetype dash = f.indexOf("-");
        // Requires at least six fields before the separator and two after it.
        if (f.size() < 10 || dash < 6 || dash + 2 >= f.size())
            continue;
        const QList<QByteArray> dev = f.at(2).split(':');
        if (dev.size() != 2)
            continue;
        bool ok1 = false, ok2 = false;
        TMountEntry e;
        e.Major = dev.at(0).toUInt(&ok1);
        e.Minor = dev.at(1).toUInt(&ok2);
        if (!ok1 || !ok2)
            continue;
        e.Root = Unescape(f.at(3));
        e.MountPoint = Unescape(f.at(4));
        e.FsType = Unescape(f.at(dash + 1));
        e.Source = Unescape(f.at(dash + 2));
        out.append(e);
    }
    return out;
}

QList<TDiskCounters> ParseDiskStats(const QByteArray &text)
{
    QList<TDiskCounters> out;
    for (const QByteArrayView line : TTextLines(text)) {
        // simplified() removes the leading padding and collapses runs of spaces, so the fields
        // index cleanly.
        const QList<QByteArray> f = line.toByteArray().simplified().split(' ');
        if (f.size() < 14)
            continue;
        TDiskCounters c;
        bool ok = true;
        // Any unparsable column among those read clears ok and drops the whole line; columns 4 and
        // 8 are not read.
        const auto num = [&](int i) {
            bool good = false;
            const quint64 v = f.at(i).toULongLong(&good);
            ok = ok && good;
            return v;
        };
        c.Major = quint32(num(0));
        c.Minor = quint32(num(1));
        c.Name = QString::fromUtf8(f.at(2));
        c.Reads = num(3);
        c.SectorsRead = num(5);
        c.MsReading = num(6);
        c.Writes = num(7);
        c.SectorsWritten = num(9);
        c.MsWriting = num(10);
        c.InFlight = num(11);
        c.MsBusy = num(12);
        if (ok)
            out.append(c);
    }
    return out;
}
