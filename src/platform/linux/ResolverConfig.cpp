#include "platform/NetConfig.h"

#include "platform/linux/PseudoFile.h"
#include "platform/linux/TextLines.h"

#include <algorithm>

TResolverConfig ParseResolverConfig(const QByteArray &text)
{
    TResolverConfig c;
    c.Readable = true;
    QString search;
    for (const QByteArrayView raw : TTextLines(text)) {
        QByteArray line = raw.toByteArray();
        const qsizetype hash = line.indexOf('#');
        // Both '#' and ';' start a comment, which runs to the end of the line.
        if (hash >= 0)
            line.truncate(hash);
        const qsizetype semi = line.indexOf(';');
        if (semi >= 0)
            line.truncate(semi);
        const QList<QByteArray> words = line.simplified().split(' ');
        // A line needs a keyword and at least one value.
        if (words.size() < 2)
            continue;
        if (words.at(0) == "nameserver") {
            // Nameservers are appended in file order, and repeats are kept.
            c.Nameservers << QString::fromLatin1(words.at(1));
        } else if (words.at(0) == "domain") {
            // The last of "domain" and "search" wins, as for the resolver itself.
            c.Domain = QString::fromUtf8(words.at(1));
            search.clear();
        } else if (words.at(0) == "search") {
            // Only the first name after "search" is kept.
            search = QString::fromUtf8(words.at(1));
            c.Domain.clear();
        }
    }
    if (c.Domain.isEmpty())
        c.Domain = search;
    // A domain of "." means none.
    if (c.Domain == QLatin1String("."))
        c.Domain.clear();
    return c;
}

TResolverConfig ReadResolverConfig(const QString &root)
{
    QByteArray text;
    if (!ReadPseudoFile(RootedPath(root, "/etc/resolv.conf"), text, nullptr, 256 * 1024))
        return TResolverConfig{};
    TResolverConfig c = ParseResolverConfig(text);
    const bool stubOnly = !c.Nameservers.isEmpty() &&
                          std::all_of(c.Nameservers.begin(), c.Nameservers.end(), [](const QString &s) {
                              return s == QLatin1String("127.0.0.53") || s == QLatin1String("127.0.0.54");
                          });
    if (stubOnly) {
        QByteArray upstream;
        if (ReadPseudoFile(RootedPath(root, "/run/systemd/resolve/resolv.conf"), upstream, nullptr, 256 * 1024)) {
            const TResolverConfig u = ParseResolverConfig(upstream);
            // Only the nameservers are replaced. The domain stays that of the first file, and an
            // upstream file without nameservers changes nothing.
            if (!u.Nameservers.isEmpty())
                c.Nameservers = u.Nameservers;
        }
    }
    return c;
}
