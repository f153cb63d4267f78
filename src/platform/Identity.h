#pragma once

#include <QString>

#include <optional>

// The machine's names in the nine forms of the HOST item.
struct THostNames
{
    QString NetBios;         // the host label upper-cased, at most 15 characters
    QString DnsHost;         // the host label (first label of the host name)
    QString DnsDomain;       // the rest of the fully qualified name, empty when unknown
    QString DnsFullyQualified;
};

// Derives the names from the kernel's host name and the canonical name that the resolver
// gave for it (empty when the look-up failed or timed out).
THostNames HostNamesFrom(const QString &hostName, const QString &canonicalName);

// gethostname plus getaddrinfo(AI_CANONNAME). The look-up runs on a helper thread and is
// waited for at most `waitMs`; a resolver that takes longer leaves the domain empty, and its
// late answer is kept for the next call.
THostNames ReadHostNames(int waitMs = 300);

// The name of the effective user (getpwuid_r); empty when the user has no entry.
QString EffectiveUserName();

// The user of the machine's session: the one whose session is active on the first seat
// (sd-login), else the owner of the login session this process runs in. Empty when neither
// is known (no logind, a process outside any session).
QString SessionUserName();

struct TOemInfo
{
    QString Manufacturer; // /sys/class/dmi/id/sys_vendor
    QString Model;        // /sys/class/dmi/id/product_name
};

// The firmware's system vendor and product name; false when neither can be read (no DMI
// tables, as on most ARM boards and in some virtual machines).
bool ReadOemInfo(TOemInfo &out, const QString &root = QStringLiteral("/"));

// Whether `root`/sys/class/dmi/id exists at all.
bool HasDmiTable(const QString &root = QStringLiteral("/"));

// One field of the firmware's DMI table, `root`/sys/class/dmi/id/<field> ("bios_vendor",
// "board_serial"...). Nothing when the file cannot be read (absent, or readable by root only,
// as the serial numbers are) or holds only blanks.
std::optional<QString> ReadDmiField(const char *field, const QString &root = QStringLiteral("/"));
