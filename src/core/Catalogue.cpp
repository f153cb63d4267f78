/*
 * Holds the fixed table of item types and a registry of provider functions keyed by upper-cased
 * keyword. GetItemTemplate copies a table row into a fresh TConfigItem and attaches the registered
 * provider unless the row is marked NoProvider, so providers must be registered before templates
 * are taken. RunItemProvider later calls that provider and catches its exceptions only while it is
 * still the registered one for the item's ID. Nested exceptions are unwound to the innermost for
 * the log, while the outermost message goes into the item's LastError.
 */
#include "core/Catalogue.h"

#include "core/Logging.h"

#include <QHash>

#include <exception>

namespace {

// One row: keyword, description, default interval, display pattern with %n placeholders, and two
// flags. GetItemTemplate reads the four ints of `more` as follows: NoProcess as a boolean,
// BackgroundInterval and Hidden copied as they are, NoProvider as a test whether to look up a
// provider at all.
struct TCatalogueRow
{
    const char *ID;
    const char *Desc;
    int Interval;
    const char *Display;
    bool Wide;
    bool Global;
    struct
    {
        int NoProcess;
        int BackgroundInterval;
        int Hidden;
        int NoProvider;
    } more;
};

// FindRow returns the first row whose keyword matches, so a keyword written twice would hide its
// second row; the order here is the order CatalogueKeywords reports.
const TCatalogueRow Catalogue[] = {
    {"COMMENT", "", 0, "%1", true, false, {0, 0, 0, 0}},
    {"FILE", "File Info", 0, "%1", false, false, {0, 0, 0, 0}},
    {"REGISTRY", "Registry", 0, "%1", false, false, {0, 0, 0, 0}},
    {"EVENTLOG", "Event Log", 0, "%1", false, false, {0, 0, 0, 0}},
    {"DATETIME", "Date/Time", 1, "%9 %10", false, false, {0, 0, 0, 0}},
    {"TIMEZONE", "Time Zone", 0, "%1", false, false, {0, 0, 0, 0}},
    {"HOST", "Host Name", 0, "%1", false, false, {0, 0, 0, 0}},
    {"USER", "User", 0, "%1", false, false, {0, 0, 0, 0}},
    {"BOOTTIME", "Boot Time", 0, "%9 %10", false, false, {0, 0, 0, 0}},
    {"UPTIME", "Up Time", 1, "%1", false, false, {0, 0, 0, 0}},
    {"LOADTIME", "Load Time", 0, "%9 %10", false, false, {0, 0, 0, 0}},
    {"OEMINFO", "OEM Info", 0, "%1", false, false, {0, 0, 0, 0}},
    {"CPUTYPE", "Cpu Type", 0, "%1", false, false, {0, 0, 0, 0}},
    {"CPUCOUNT", "Cpu Count", 0, "%1", false, false, {0, 0, 0, 0}},
    {"CORETEMP", "Core Temp", 10, "%1", false, false, {0, 0, 0, 0}},
    {"MONITOR", "Current Monitor", 0, "%1", false, false, {0, 0, 0, 0}},
    {"CPU", "Cpu", 2, "%1", false, false, {0, 0, 0, 0}},
    {"CPUUSAGE", "Cpu Usage", 2, "%1 %2", false, false, {0, 0, 0, 0}},
    {"PROCESSCOUNT", "Process Count", 5, "%1", false, false, {0, 0, 0, 0}},
    {"TOPPROCESSCPU", "Top Process Cpu", 2, "%1", false, false, {0, 0, 0, 0}},
    {"TOPPROCESSMEM", "Top Process Mem", 4, "%1", false, false, {0, 0, 0, 0}},
    {"TOPPROCESSPF", "Top Process PF", 4, "%1", false, false, {0, 0, 0, 0}},
    {"PROCESSMEM", "Process Info", 5, "%1", false, false, {0, 0, 0, 0}},
    {"OSBUILD", "OS Build", 0, "%1", false, false, {0, 0, 0, 0}},
    {"OSBUILD2", "Windows", 0, "%1", false, false, {0, 0, 0, 0}},
    {"SERVICEPACK", "Service Pack", 0, "%1", false, false, {0, 0, 0, 0}},
    {"IEVERSION", "IE Version", 0, "%1", false, false, {0, 0, 0, 0}},
    {"DIRECTX", "DirectX Version", 0, "%1", false, false, {0, 0, 0, 0}},
    {"PHYSICALRAM", "Physical Ram", 0, "%1", false, false, {0, 0, 0, 0}},
    {"VIRTUALMEMORY", "Virtual Memory", 10, "%1", false, false, {0, 0, 0, 0}},
    {"PAGEFILE", "Page File", 5, "%1", false, false, {0, 0, 0, 0}},
    {"PAGEFAULTS", "Page Faults/sec", 2, "%1", false, false, {0, 0, 0, 0}},
    {"MEMORY", "Memory", 5, "%1", false, false, {0, 0, 0, 0}},
    {"NETWORKINTERFACES", "Network Interfaces", 30, "%1", false, false, {0, 0, 0, 0}},
    {"ALLIPADDRESS", "IP Address", 30, "%1", false, false, {0, 0, 0, 0}},
    {"DNSSERVER", "DNS Server", 30, "%1", false, false, {0, 0, 0, 0}},
    {"PROXY", "Proxy", 60, "%1", false, false, {0, 0, 0, 0}},
    {"DOMAIN", "Domain Name", 30, "%1", false, false, {0, 0, 0, 0}},
    {"DOMAINCONTROLLER", "Domain Controller", 30, "%1", false, false, {0, 0, 0, 0}},
    {"NETCONNECTIONS", "Net Connections", 5, "%1", false, false, {0, 0, 0, 0}},
    {"NETPACKETS", "Net Packets", 2, "%1", false, false, {0, 0, 0, 0}},
    {"NETPACKETSRATE", "Net Packets/sec", 2, "%1", false, false, {0, 0, 0, 0}},
    {"NETSTATS", "Network Activity", 10, "", false, false, {0, 0, 0, 0}},
    {"HTTPGET", "Http Get", 60, "%1", false, false, {0, 0, 0, 0}},
    {"LOGICALDRIVES", "Logical Drives", 10, "%1", false, false, {0, 0, 0, 0}},
    {"PHYSICALDRIVES", "Physical Drives", 60, "%1", false, false, {0, 0, 0, 0}},
    {"RDS", "Remote Desktop", 20, "%1", false, false, {0, 0, 0, 0}},
    {"RDSSESSIONS", "Remote Desktop Sessions", 20, "%1", false, false, {0, 0, 0, 0}},
    {"UNREADMAIL", "Unread Mail", 10, "%1", false, false, {0, 0, 0, 0}},
    {"ENVVAR", "%1", 0, "%2", false, false, {0, 0, 0, 0}},
    {"FILEEXIST", "File Exists", 0, "%1", false, false, {0, 0, 0, 0}},
    {"TEXT", "Fixed Text", 0, "%1", false, false, {0, 0, 0, 0}},
    {"WMI", "Wmi Query", 0, "%rowcount%", false, false, {0, 0, 0, 0}},
    {"FILECONTENTS", "File Contents", 0, "%1", false, false, {0, 0, 0, 0}},
    {"DATADUMP", "Data Dump", 0, "%1", false, false, {0, 0, 0, 0}},
    {"REG", "Registry Value", 0, "%1", false, false, {0, 0, 0, 0}},
    {"REG2", "Registry Values", 0, "%1", false, false, {0, 0, 0, 0}},
    {"REGEXIST", "Registry Value Exist", 0, "%1", false, false, {0, 0, 0, 0}},
    {"FILE2TEXT", "File2Text", 0, "%1 : %2", false, false, {0, 0, 0, 0}},
    {"FILECSV", "Csv File", 60, "%1", false, false, {0, 0, 0, 0}},
    {"ORV", "Remote ORV Data", 30, "", false, false, {0, 0, 0, 0}},
    {"COLLECTOR", "Collector Data", 10, "%1", false, false, {0, 0, 0, 0}},
    {"VIRTUALDESKTOPS", "Virtual Desktops", 10, "%1", false, false, {0, 0, 0, 0}},
    {"VIRTUALDESKTOP", "Virtual Desktop", 10, "%1", false, false, {0, 0, 0, 0}},
    {"IMAGE", "", 0, " ", false, false, {0, 0, 0, 0}},
    {"CHART", "", 1, "", false, false, {0, 0, 0, 0}},
    {"BOX", "", 0, "", false, false, {0, 0, 0, 1}},
    {"BLUETOOTH", "Bluetooth", 10, "%1", false, false, {0, 0, 0, 0}},
    {"BTDEVICES", "Bluetooth Devices", 10, "", false, false, {0, 0, 0, 0}},
    {"SET", "%1", 1, "%2", false, true, {0, 0, 1, 0}},
    {"IF", "Compare Values", 1, "%1", false, true, {0, 0, 1, 0}},
    {"BUTTON", "", 0, "Set Display", false, false, {0, 0, 0, 1}},
    {"NAV", "", 0, "", false, false, {0, 0, 0, 0}},
    {"SNAPSHOT", "Snapshot", 60, "%1", false, false, {0, 0, 1, 0}},
    {"CMD", "Command", 0, "%4", false, false, {0, 0, 0, 0}},
    {"LOG", "Log", 0, "%1", false, false, {0, 0, 1, 0}},
    {"ALARMS", "Alarms", 10, "%1 %2", false, false, {0, 0, 0, 0}},
    {"GROUP", "", 1, "", false, true, {1, 1, 1, 0}},
};

constexpr int CatalogueSize = int(sizeof(Catalogue) / sizeof(Catalogue[0]));
// The build fails when a row is added or removed without changing this count, which the header
// also states.
static_assert(CatalogueSize == 78, "the catalogue holds 78 item types");

// A linear, case-insensitive scan over all rows; an unknown keyword gives null, which every caller
// checks.
const TCatalogueRow *FindRow(const QString &keyword)
{
    for (const TCatalogueRow &r : Catalogue) {
        if (keyword.compare(QLatin1String(r.ID), Qt::CaseInsensitive) == 0)
            return &r;
    }
    return nullptr;
}

// RunItemProvider compares Proc with an item's Proc to decide whether to guard the call; LogName
// is the routine name its errors are logged under.
struct TRegisteredProvider
{
    TItemFunction Proc = nullptr;
    QString LogName;
};

// A function-local static made on first use; a second registration of the same upper-cased keyword
// replaces the first.
QHash<QString, TRegisteredProvider> &Providers()
{
    static QHash<QString, TRegisteredProvider> p;
    return p;
}

// Logs the exception a provider's failure started with: the innermost of a nested chain.
void LogProviderError(const QString &logName, const std::exception &e)
{
    // rethrow_if_nested throws the exception that e carries, if any, and the recursion goes on
    // until an exception with none is logged, then each outer call returns. When the carried
    // exception is no std::exception, catch(...) swallows it and e itself is logged. Example:
    // throw_with_nested(std::runtime_error("step 3")) raised while handling a read error logs the
    // read error, while LastError gets "step 3".
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception &inner) {
        LogProviderError(logName, inner);
        return;
    } catch (...) {
    }
    WriteLog(logName, QString(), e, logError);
}

} // namespace

TConfigItem GetItemTemplate(const QString &keyword)
{
    TConfigItem item;
    const TCatalogueRow *r = FindRow(keyword);
    // An unknown keyword returns the default-constructed item unchanged, its ID included.
    if (!r)
        return item;
    item.ID = QString::fromLatin1(r->ID);
    item.Desc = QString::fromLatin1(r->Desc);
    item.Interval = r->Interval;
    item.Display = QString::fromLatin1(r->Display);
    item.Wide = r->Wide;
    item.Global = r->Global;
    item.NoProcess = r->more.NoProcess != 0;
    item.BackgroundInterval = r->more.BackgroundInterval;
    item.Hidden = r->more.Hidden;
    // Rows with NoProvider set (BOX, BUTTON) leave Proc as the default-constructed item has it;
    // for the others a keyword with no registration gives a null Proc.
    if (!r->more.NoProvider)
        item.Proc = RegisteredProvider(item.ID);
    return item;
}

QStringList CatalogueKeywords()
{
    QStringList out;
    for (const TCatalogueRow &r : Catalogue)
        out << QString::fromLatin1(r.ID);
    return out;
}

bool CatalogueHasNoProvider(const QString &keyword)
{
    const TCatalogueRow *r = FindRow(keyword);
    return r && r->more.NoProvider;
}

void RegisterItemProvider(const QString &keyword, TItemFunction proc, const QString &logName)
{
    // Keywords are upper-cased both here and on lookup, so "cpu" and "CPU" share one entry.
    Providers().insert(keyword.toUpper(), TRegisteredProvider{proc, logName});
}

TItemFunction RegisteredProvider(const QString &keyword)
{
    // value() on a missing key yields a default TRegisteredProvider, whose Proc is nullptr.
    return Providers().value(keyword.toUpper()).Proc;
}

void RunItemProvider(TConfigItem &item)
{
    // An item without a provider does nothing, and its LastError is left as it was.
    if (!item.Proc)
        return;
    const auto found = Providers().constFind(item.ID.toUpper());
    // A keyword with no registration, or a Proc that differs from the registered one, runs without
    // the try block, so its exceptions reach the caller.
    if (found == Providers().cend() || found->Proc != item.Proc) {
        item.Proc(&item);
        return;
    }
    try {
        item.Proc(&item);
    } catch (const std::exception &e) {
        LogProviderError(found->LogName, e);
        // LastError takes the outermost message, which for a nested exception is the provider's
        // own account of how far it came.
        item.RawData.LastError = QString::fromUtf8(e.what());
    }
}
