/*
 * Fills an item's Titles and RawValues with one row of facts about the machine, the user and the
 * session. Each function sets the titles and the matching row together. Where a fact is absent (no
 * user, no OEM data, no CPU name, an unset variable, no monitor), the function returns before
 * touching either, and some items set nothing at all on Linux. The Collect forms take a tree root
 * so the same code can read another tree; the Get forms pass "/".
 */
#include "providers/IdentityProviders.h"

#include "core/Logging.h"
#include "core/OptionStore.h"
#include "platform/CpuInfo.h"
#include "platform/CurrentMonitor.h"
#include "platform/Identity.h"

#include <QtGlobal>

void GetComment(PConfigItem pItem)
{
    // Each option falls back to a single space when absent, whereas GetText falls back to empty
    // text.
    SetStringArray(pItem->RawData.Titles, {QStringLiteral("text"), QStringLiteral("display")});
    SetDataArray(pItem->RawData.RawValues,
                 {Variant(GetOption(*pItem, QStringLiteral("text"), Variant(QStringLiteral(" "))).toString()),
                  Variant(GetOption(*pItem, QStringLiteral("display"), Variant(QStringLiteral(" "))).toString())},
                 false);
}

void GetText(PConfigItem pItem)
{
    SetStringArray(pItem->RawData.Titles, {QStringLiteral("text"), QStringLiteral("display")});
    SetDataArray(pItem->RawData.RawValues,
                 {Variant(GetOption(*pItem, QStringLiteral("text"), Variant(QString())).toString()),
                  Variant(GetOption(*pItem, QStringLiteral("display"), Variant(QString())).toString())},
                 false);
}

void GetMachineName(PConfigItem pItem)
{
    WriteLog(QStringLiteral("GetMachineName"), QString(), logDebug);
    const THostNames n = ReadHostNames();
    // Nine titles and nine values, matched by position; "host" and "net_bios_host" both carry the
    // NetBIOS name.
    SetStringArray(pItem->RawData.Titles,
                   {QStringLiteral("host"), QStringLiteral("net_bios_host"), QStringLiteral("dns_host"), QStringLiteral("dns_domain"),
                    QStringLiteral("dns_fqdn"), QStringLiteral("phys_net_bios"), QStringLiteral("phys_dns_host"),
                    QStringLiteral("phys_dns_domain"), QStringLiteral("phys_dns_fqdn")});
    // Linux has one set of names; the physical names are the same as the current ones.
    SetDataArray(pItem->RawData.RawValues,
                 {Variant(n.NetBios), Variant(n.NetBios), Variant(n.DnsHost), Variant(n.DnsDomain), Variant(n.DnsFullyQualified),
                  Variant(n.NetBios), Variant(n.DnsHost), Variant(n.DnsDomain), Variant(n.DnsFullyQualified)},
                 false);
}

void GetUser(PConfigItem pItem)
{
    const QString user = EffectiveUserName();
    // An empty name leaves the item with no titles or values.
    if (user.isEmpty())
        return;
    SetStringArray(pItem->RawData.Titles, {QStringLiteral("user")});
    SetDataArray(pItem->RawData.RawValues, {Variant(user)}, false);
}

void GetDomainController(PConfigItem)
{
    // Linux machines have no primary domain controller to ask for.
    WriteLog(QStringLiteral("GetDomainController"), QString(), logDebug);
}

void CollectOemInfo(TConfigItem &item, const QString &root)
{
    WriteLog(QStringLiteral("GetOEMInfo"), QString(), logDebug);
    TOemInfo oem;
    // When the OEM facts cannot be read, the item is left with no titles or values.
    if (!ReadOemInfo(oem, root))
        return;
    SetStringArray(item.RawData.Titles, {QStringLiteral("manufacturer"), QStringLiteral("model"), QStringLiteral("support_provider"),
                                         QStringLiteral("support_url"), QStringLiteral("support_hours"), QStringLiteral("support_phone")});
    // Only the manufacturer and model come from the files; the four support values are always
    // empty text.
    SetDataArray(item.RawData.RawValues,
                 {Variant(oem.Manufacturer), Variant(oem.Model), Variant(QString()), Variant(QString()), Variant(QString()), Variant(QString())},
                 false);
}

void GetOEMInfo(PConfigItem pItem)
{
    CollectOemInfo(*pItem, QStringLiteral("/"));
}

void CollectCpuType(TConfigItem &item, const QString &root)
{
    const QString name = ReadCpuTypeName(root);
    if (name.isEmpty())
        return;
    SetStringArray(item.RawData.Titles, {QStringLiteral("cpu_type")});
    SetDataArray(item.RawData.RawValues, {Variant(name)}, false);
}

void GetCpuType(PConfigItem pItem)
{
    CollectCpuType(*pItem, QStringLiteral("/"));
}

void GetServicePack(PConfigItem)
{
    // Linux has no service packs.
}

void GetIEVersion(PConfigItem pItem)
{
    // No such browser here: both values are produced, empty.
    SetStringArray(pItem->RawData.Titles, {QStringLiteral("version"), QStringLiteral("svcversion")});
    SetDataArray(pItem->RawData.RawValues, {Variant(QString()), Variant(QString())}, false);
}

void GetDirectX(PConfigItem)
{
    // No DirectX runtime on Linux: no values.
}

void GetEnvVar(PConfigItem pItem)
{
    // Environment names are case-sensitive on Linux: "path" is not "PATH".
    const QString key = GetOption(*pItem, QStringLiteral("key"), Variant(QString())).toString();
    // An empty key, or one containing '=', cannot name a variable and yields nothing.
    if (key.isEmpty() || key.contains(QLatin1Char('=')))
        return;
    const QByteArray name = key.toLocal8Bit();
    // A set but empty variable still gives its name and an empty value; an unset one gives
    // nothing.
    if (!qEnvironmentVariableIsSet(name.constData()))
        return;
    SetStringArray(pItem->RawData.Titles, {QStringLiteral("var"), QStringLiteral("value")});
    SetDataArray(pItem->RawData.RawValues, {Variant(key), Variant(qEnvironmentVariable(name.constData()))}, false);
}

void GetMonitor(PConfigItem pItem)
{
    const std::optional<TMonitorInfo> m = CurrentMonitor();
    if (!m)
        return;
    SetStringArray(pItem->RawData.Titles, {QStringLiteral("num"), QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("width"),
                                           QStringLiteral("height"), QStringLiteral("primary"), QStringLiteral("ppi")});
    // Geometry values are cast to qint32 and Primary stays a bool, so the seven values match the
    // seven titles.
    SetDataArray(pItem->RawData.RawValues,
                 {Variant(qint32(m->Index)), Variant(qint32(m->Geometry.left())), Variant(qint32(m->Geometry.top())),
                  Variant(qint32(m->Geometry.width())), Variant(qint32(m->Geometry.height())), Variant(m->Primary),
                  Variant(qint32(m->Dpi))},
                 false);
}
