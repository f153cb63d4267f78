/*
 * Reads the IP packet totals and a count of IPv4 TCP sockets from /proc/net under a root.
 * ParseIpStatistics pairs the name line and the value line of the Ip section to find InReceives
 * and OutRequests. ReadIpStatistics adds file reading and logs each failure. CountTcp4Connections
 * counts the table's non-blank data lines.
 */
#include "platform/NetStatistics.h"

#include "core/Logging.h"
#include "platform/linux/PseudoFile.h"
#include "platform/linux/TextLines.h"

#include <utility>

std::optional<TIpStatistics> ParseIpStatistics(const QByteArray &snmp)
{
    // Two "Ip:" lines: the names, then the values in the same order.
    QList<QByteArray> names;
    for (const QByteArrayView line : TTextLines(snmp)) {
        if (!line.startsWith("Ip: "))
            continue;
        const QList<QByteArray> words = line.toByteArray().simplified().split(' ');
        // The first Ip line supplies the names and the second the values, matched by position;
        // index 0 is the "Ip:" label, so both loops start at 1.
        if (names.isEmpty()) {
            names = words;
            continue;
        }
        TIpStatistics st;
        bool haveIn = false, haveOut = false;
        for (qsizetype i = 1; i < words.size() && i < names.size(); ++i) {
            bool ok = false;
            const quint64 v = words.at(i).toULongLong(&ok);
            if (!ok)
                continue;
            if (names.at(i) == "InReceives") {
                st.InReceives = v;
                haveIn = true;
            } else if (names.at(i) == "OutRequests") {
                st.OutRequests = v;
                haveOut = true;
            }
        }
        // Both counters must be present. Without them, or without a second Ip line, the result is
        // empty.
        if (haveIn && haveOut)
            return st;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<TIpStatistics> ReadIpStatistics(const QString &root)
{
    QByteArray text;
    const QString path = RootedPath(root, "/proc/net/snmp");
    if (!ReadPseudoFile(path, text, nullptr, 1 << 20)) {
        WriteLog(QStringLiteral("ReadIpStatistics"), QStringLiteral("cannot read %1").arg(path), logError);
        return std::nullopt;
    }
    const std::optional<TIpStatistics> st = ParseIpStatistics(text);
    if (!st)
        WriteLog(QStringLiteral("ReadIpStatistics"), QStringLiteral("no Ip counters in %1").arg(path), logError);
    return st;
}

std::optional<quint64> CountTcp4Connections(const QString &root)
{
    QByteArray text;
    if (!ReadPseudoFile(RootedPath(root, "/proc/net/tcp"), text, nullptr, qsizetype(1) << 30))
        return std::nullopt;
    // Every non-blank line after the title is one socket entry, counted whatever its state column
    // says.
    quint64 lines = 0;
    bool title = true;
    for (const QByteArrayView line : TTextLines(text)) {
        if (std::exchange(title, false))
            continue;
        if (!line.trimmed().isEmpty())
            ++lines;
    }
    return lines;
}
