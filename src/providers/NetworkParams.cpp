/*
 * Four providers fill a config item with a header row of titles and value rows: the DNS domain,
 * the DNS servers, the proxy settings and a count of TCP IPv4 connections. Each Collect form
 * clears the item's values, sets its titles and then adds rows through SetDataArray. Facts are
 * read under `root` so the same code can run against another file tree. Each Get form passes "/"
 * or the process environment and does nothing for a null item.
 */
#include "providers/NetworkParams.h"

#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/UrlContent.h"
#include "platform/NetConfig.h"
#include "platform/NetStatistics.h"

#include <exception>
#include <unistd.h>

void CollectDomain(TConfigItem &item, const QString &root)
{
    const QString method = QStringLiteral("GetDomain");
    WriteLog(method, QString(), logDebug);
    item.RawData.RawValues.clear();
    SetStringArray(item.RawData.Titles, {QStringLiteral("domain")});
    QString domain = ReadResolverConfig(root).Domain;
    // The host-name fallback is used only for the live root, because gethostname reports the
    // running machine and not the tree under `root`.
    if (domain.isEmpty() && root == QLatin1String("/")) {
        // The resolver's own fallback: the host name's part after the first dot.
        char host[256] = {0};
        // Passing one byte less than the buffer keeps the final zero in place even if the name is
        // cut. For example, "pc1.lan.local" gives "lan.local", and a name without a dot gives
        // empty text.
        if (::gethostname(host, sizeof host - 1) == 0)
            domain = QString::fromUtf8(host).section(QLatin1Char('.'), 1);
    }
    // With no domain the item gets no value row at all, unlike the DNS servers, which always get
    // at least one row.
    if (!domain.isEmpty())
        SetDataArray(item.RawData.RawValues, {Variant(domain)}, false);
}

void GetDomain(PConfigItem pItem)
{
    if (pItem)
        CollectDomain(*pItem, QStringLiteral("/"));
}

void CollectDnsServers(TConfigItem &item, const QString &root)
{
    const QString method = QStringLiteral("GetDnsServers");
    WriteLog(method, QString(), logDebug);
    item.RawData.RawValues.clear();
    SetStringArray(item.RawData.Titles, {QStringLiteral("dns_server")});
    // A machine without a resolver configuration has no DNS servers: one empty row.
    const TResolverConfig c = ReadResolverConfig(root);
    // The list always has its first entry: no server gives one empty row.
    if (c.Nameservers.isEmpty())
        SetDataArray(item.RawData.RawValues, {Variant(QString())}, true);
    // Each server gets its own row, in the order the resolver configuration lists them.
    for (const QString &s : c.Nameservers)
        SetDataArray(item.RawData.RawValues, {Variant(s)}, true);
}

void GetDnsServers(PConfigItem pItem)
{
    if (pItem)
        CollectDnsServers(*pItem, QStringLiteral("/"));
}

void CollectProxy(TConfigItem &item, const QProcessEnvironment &env)
{
    const QString method = QStringLiteral("GetProxy");
    WriteLog(method, QString(), logDebug);
    item.RawData.RawValues.clear();
    SetStringArray(item.RawData.Titles, {QStringLiteral("proxy"), QStringLiteral("enabled")});
    // The lower-case variable wins. The upper-case one is read only when the lower-case one is
    // unset or blank.
    const auto read = [&](const QString &name) {
        QString v = env.value(name).trimmed();
        if (v.isEmpty())
            v = env.value(name.toUpper()).trimmed();
        // A proxy address may carry a user name and password: they are never shown.
        return RedactUrl(v);
    };
    const QString http = read(QStringLiteral("http_proxy"));
    const QString https = read(QStringLiteral("https_proxy"));
    const QString all = read(QStringLiteral("all_proxy"));
    QString proxy;
    // If http and https are equal, or https is unset, the http value is used alone. If only https
    // is set, the result is "https=<url>". If both are set and differ, the result is
    // "http=<a>;https=<b>". If neither is set, all_proxy is used, and it may be empty.
    if (!http.isEmpty() && (https.isEmpty() || https == http))
        proxy = http;
    else if (http.isEmpty() && !https.isEmpty())
        proxy = QStringLiteral("https=") + https;
    else if (!http.isEmpty())
        proxy = QStringLiteral("http=%1;https=%2").arg(http, https);
    else
        proxy = all;
    // "enabled" is true exactly when some proxy text was found.
    SetDataArray(item.RawData.RawValues, {Variant(proxy), Variant(!proxy.isEmpty())}, false);
}

void GetProxy(PConfigItem pItem)
{
    if (pItem)
        CollectProxy(*pItem, QProcessEnvironment::systemEnvironment());
}

void CollectNetworkConnectionCount(TConfigItem &item, const QString &root)
{
    const QString method = QStringLiteral("GetNetworkConnectionCount");
    WriteLog(method, QString(), logDebug);
    item.RawData.RawValues.clear();
    SetStringArray(item.RawData.Titles, {QStringLiteral("net_connections")});
    // A count that cannot be read is shown as 0, so the row always has its one value.
    const std::optional<quint64> n = CountTcp4Connections(root);
    SetDataArray(item.RawData.RawValues, {Variant(n.value_or(0))}, false);
}

void GetNetworkConnectionCount(PConfigItem pItem)
{
    if (pItem)
        CollectNetworkConnectionCount(*pItem, QStringLiteral("/"));
}
