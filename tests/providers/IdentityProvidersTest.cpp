/*
 * Tests the identity items: fixed-text items, host and user compared with system commands, OEM,
 * CPU and OS build data read from fixture trees, environment variables, and the monitor item fed
 * by SetCurrentMonitor. Small wrappers run each Collect function through CollectItem with a
 * fixture root in place of the live system. OSBUILD2 also needs a WQL class set, either the Linux
 * classes over the same root or a one-class set holding FixedOperatingSystem so every value it
 * reads is known. The CIM date test switches TZ and restores it before returning.
 */
#include "platform/CurrentMonitor.h"
#include "platform/OsRelease.h"
#include "providers/CimDateTime.h"
#include "OneClassSet.h"
#include "providers/IdentityProviders.h"
#include "providers/LinuxClasses.h"
#include "providers/ProcessTable.h"
#include "providers/SystemProviderSupport.h"
#include "support/TestSupport.h"

#include <QProcess>

#include <cstdlib>
#include <sys/utsname.h>

namespace {

// Each wrapper runs one collector against the given root, so results come from fixture files
// rather than the machine.
TConfigItem OemInfo(const QString &root)
{
    return CollectItem(QStringLiteral("OEMINFO"), [&](TConfigItem &item) { CollectOemInfo(item, root); });
}

TConfigItem CpuType(const QString &root)
{
    return CollectItem(QStringLiteral("CPUTYPE"), [&](TConfigItem &item) { CollectCpuType(item, root); });
}

TConfigItem OsBuild(const QString &root)
{
    return CollectItem(QStringLiteral("OSBUILD"), [&](TConfigItem &item) { CollectOSBuild(item, TOsReleaseReader(root)); });
}

// The process table is read from the same root and handed to the Linux classes, which OSBUILD2
// queries alongside the release reader.
TConfigItem OsBuild2(const QString &root)
{
    TProcessTable processes{TProcessReader(root)};
    const TLinuxClasses classes(root, processes);
    return CollectItem(QStringLiteral("OSBUILD2"), [&](TConfigItem &item) { CollectOSBuild2(item, TOsReleaseReader(root), classes); });
}

// Win32_OperatingSystem with fixed values: what OSBUILD2 reads of it, and a property it does
// not read.
class FixedOperatingSystem : public WqlClass
{
public:
    // The install date is held by value here so each test case can vary it, including a null one.
    explicit FixedOperatingSystem(Variant installDate) : m_installDate(std::move(installDate)) {}
    QString name() const override { return QStringLiteral("Win32_OperatingSystem"); }
    // The order fixes the indices Object::value switches on: 0 Caption, 1 InstallDate, 2
    // OSArchitecture, 3 SystemDirectory, 4 Version, 5 WindowsDirectory, 6 NumberOfProcesses.
    QList<WqlProperty> properties() const override
    {
        return {{QStringLiteral("Caption"), CimType::String},          {QStringLiteral("InstallDate"), CimType::DateTime},
                {QStringLiteral("OSArchitecture"), CimType::String},   {QStringLiteral("SystemDirectory"), CimType::String},
                {QStringLiteral("Version"), CimType::String},          {QStringLiteral("WindowsDirectory"), CimType::String},
                {QStringLiteral("NumberOfProcesses"), CimType::UInt32}};
    }
    // The requested property list is ignored, and exactly one object is visited, living only for
    // the visit call.
    void enumerate(const QList<int> &, const WqlVisit &visit) const override
    {
        const Object o(m_installDate);
        visit(o);
    }

private:
    class Object : public WqlObject
    {
    public:
        explicit Object(const Variant &installDate) : m_installDate(installDate) {}
        // SystemDirectory (3) and WindowsDirectory (5) fall to the default and give null; the test
        // expects both as empty values in the item.
        Variant value(int property) const override
        {
            switch (property) {
            case 0: return Variant(QStringLiteral("Some Linux 1"));
            case 1: return m_installDate;
            case 2: return Variant(QStringLiteral("64-bit"));
            case 4: return Variant(QStringLiteral("6.1.0-test"));
            case 6: return Variant(quint32(12));
            default: return Variant::null();
            }
        }

    private:
        // Refers to the enclosing class's m_installDate, so the object depends on that class while
        // enumerate runs.
        const Variant &m_installDate;
    };
    const Variant m_installDate;
};

} // namespace

// An empty values list means the item produces no row, yet it must still report no error. COMMENT
// defaults to a single space in both columns and TEXT to empty text. With options, text and
// display come out exactly as given, %1 left unexpanded.
TEST(IdentityItems, FixedTextsAndItemsWithoutLinuxSource)
{
    struct Case
    {
        const char *keyword;
        QStringList titles;
        QStringList values; // empty: no values
    } cases[] = {
        {"COMMENT", {"text", "display"}, {" ", " "}},
        {"TEXT", {"text", "display"}, {"", ""}},
        {"IEVERSION", {"version", "svcversion"}, {"", ""}},
        {"DOMAINCONTROLLER", {}, {}},
        {"SERVICEPACK", {}, {}},
        {"DIRECTX", {}, {}},
    };
    for (const Case &c : cases) {
        const TConfigItem item = RunItem(QString::fromLatin1(c.keyword));
        EXPECT_EQ(item.RawData.Titles, c.titles) << c.keyword;
        EXPECT_EQ(RowTexts(item), c.values) << c.keyword;
        EXPECT_TRUE(item.RawData.LastError.isEmpty()) << c.keyword;
    }
    const TConfigItem text = RunItem(QStringLiteral("TEXT"), {{"text", "hello"}, {"display", "%1!"}});
    EXPECT_EQ(RowTexts(text), QStringList({"hello", "%1!"}));
}

TEST(IdentityItems, HostAndUserMatchTheMachine)
{
    // Only the label before the first dot of the hostname command's output is compared.
    const QString host = CommandOutput(QStringLiteral("hostname")).trimmed();
    const TConfigItem item = RunItem(QStringLiteral("HOST"));
    EXPECT_EQ(item.RawData.Titles, QStringList({"host", "net_bios_host", "dns_host", "dns_domain", "dns_fqdn", "phys_net_bios",
                                                "phys_dns_host", "phys_dns_domain", "phys_dns_fqdn"}));
    const QStringList v = RowTexts(item);
    ASSERT_EQ(v.size(), 9);
    const QString label = host.section(QLatin1Char('.'), 0, 0);
    // host is that label upper-cased and cut to 15 characters; for example build-machine-01 gives
    // BUILD-MACHINE-0. net_bios_host repeats it and dns_host keeps the label's case.
    EXPECT_EQ(v[0], label.toUpper().left(15));
    EXPECT_EQ(v[1], v[0]);
    EXPECT_EQ(v[2], label);
    // One set of names on Linux: the physical ones repeat them.
    EXPECT_EQ(v.mid(5), v.mid(1, 4));
    // dns_fqdn (index 4) must start with dns_host whether or not a domain is known.
    EXPECT_TRUE(v[4].startsWith(v[2]));

    // USER must match the name id -un prints.
    EXPECT_EQ(RowTexts(RunItem(QStringLiteral("USER"))), QStringList({CommandOutput(QStringLiteral("id"), {QStringLiteral("-un")}).trimmed()}));
}

TEST(IdentityItems, OemAndCpuTypeFromFixtures)
{
    // The cpu8 tree carries vendor and model data, and the four support fields come back empty.
    const TConfigItem oem = OemInfo(FixtureTree(QStringLiteral("cpu8")));
    EXPECT_EQ(oem.RawData.Titles, QStringList({"manufacturer", "model", "support_provider", "support_url", "support_hours", "support_phone"}));
    EXPECT_EQ(RowTexts(oem), QStringList({"Dell Inc.", "PowerEdge R740", "", "", "", ""}));
    EXPECT_EQ(RowTexts(CpuType(FixtureTree(QStringLiteral("cpu8")))), QStringList({"Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz"}));

    // The arm tree has no OEM data, so that item yields no row while its CPU type is still found.
    // The cpu2-later tree yields no CPU type row.
    EXPECT_TRUE(OemInfo(FixtureTree(QStringLiteral("arm"))).RawData.RawValues.isEmpty());
    EXPECT_EQ(RowTexts(CpuType(FixtureTree(QStringLiteral("arm")))), QStringList({"ARM Cortex-A72"}));

    EXPECT_TRUE(CpuType(FixtureTree(QStringLiteral("cpu2-later"))).RawData.RawValues.isEmpty());
}

TEST(IdentityItems, OsBuildFromOsReleaseAndUname)
{
    struct utsname u;
    // major and minor are compared with the running kernel's release, so OSBUILD takes them from
    // uname while the name comes from the tree; a release of 6.1.0-test would give 6.1.
    ASSERT_EQ(::uname(&u), 0);
    const QString release = QString::fromUtf8(u.release);
    const TConfigItem build = OsBuild(FixtureTree(QStringLiteral("cpu2")));
    EXPECT_EQ(build.RawData.Titles, QStringList({"name", "major", "minor", "build"}));
    EXPECT_EQ(Value(build, "name").toString(), QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(QStringLiteral("%1.%2").arg(Value(build, "major").toInt()).arg(Value(build, "minor").toInt()),
              release.section(QLatin1Char('.'), 0, 1));
    EXPECT_EQ(Value(build, "build").type(), VarType::UInt32);

    const TConfigItem b2 = OsBuild2(FixtureTree(QStringLiteral("cpu2")));
    // With the Linux class set, OSBUILD2 has 21 titles and one row of 21 values. version and build
    // both hold the kernel release, while major_version and minor_version come from the tree (12
    // and 5).
    ASSERT_EQ(b2.RawData.Titles.size(), 21);
    ASSERT_EQ(b2.RawData.RawValues.value(0).size(), 21);
    EXPECT_EQ(Value(b2, "operating_system").toString(), QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(Value(b2, "version").toString(), release);
    EXPECT_EQ(Value(b2, "major_version").toString(), QStringLiteral("12"));
    EXPECT_EQ(Value(b2, "minor_version").toString(), QStringLiteral("5"));
    EXPECT_EQ(Value(b2, "minor_version").type(), VarType::UInt32);
    EXPECT_EQ(Value(b2, "build").toString(), release);
    EXPECT_EQ(Value(b2, "display_version").toString(), QStringLiteral("bookworm"));
    EXPECT_TRUE(Value(b2, "windowsdirectory").isEmpty());
    EXPECT_EQ(Value(b2, "productname").toString(), QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    // Known or not, the install date never costs the other values.
    const Variant cim = Value(b2, "install_date");
    // The install date may be unknown, and then its parts are empty too. When known it is a
    // 25-character CIM text: 14 date and time digits, a dot, six microsecond digits and a signed
    // three-digit minute offset. The utc offset field repeats its last four characters.
    if (cim.isEmpty()) {
        EXPECT_TRUE(Value(b2, "install_date_year").isEmpty());
    } else {
        EXPECT_EQ(cim.toString().size(), 25);
        EXPECT_EQ(Value(b2, "install_date_year").toInt(), cim.toString().left(4).toInt());
        EXPECT_EQ(Value(b2, "install_date_utcoffset").toString(), cim.toString().right(4));
    }
}

TEST(IdentityItems, OsBuild2DisplayVersionFallsBackToBuildId)
{
    // The arm tree yields rolling as display_version through the build id. Its major_version is
    // empty and minor_version is 0.
    const TConfigItem b2 = OsBuild2(FixtureTree(QStringLiteral("arm")));
    EXPECT_EQ(Value(b2, "display_version").toString(), QStringLiteral("rolling"));
    EXPECT_TRUE(Value(b2, "major_version").toString().isEmpty());
    EXPECT_EQ(Value(b2, "minor_version").toUInt64(), 0u);
}

TEST(IdentityItems, OsBuild2TakesItsSystemValuesFromTheOperatingSystemClass)
{
    // The short date and time texts depend on the system locale, so the expectations use that same
    // locale. Values are read back with QLocale::c so numbers compare as plain digits.
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(QDate(2020, 1, 15), QLocale::ShortFormat);
    const QString time = locale.toString(QTime(9, 30, 0, 250), QLocale::ShortFormat);
    // operating_system, architecture, version, install_date, its short texts and eight parts,
    // windowsdirectory and systemdirectory; "" for an empty value.
    const char *const names[] = {"operating_system", "architecture", "version", "install_date", "install_date_short",
                                 "install_time_short", "install_date_year", "install_date_month", "install_date_day",
                                 "install_date_hour", "install_date_minute", "install_date_second", "install_date_msecond",
                                 "install_date_utcoffset", "windowsdirectory", "systemdirectory"};
    // In the third case, month 13 and day 45 are no valid date. The raw text and its numeric parts
    // are still split out, but the short date and time stay empty, and 000000 microseconds gives
    // 0.
    struct Case
    {
        const char *what;
        Variant installDate;
        // In the last case, the item's select names only Version and caption, in mixed case.
        // Architecture and every install date value therefore stay empty.
        TItemOptions options;
        QStringList values;
    } cases[] = {
        {"all of them", Variant(QStringLiteral("20200115093000.250000+060")), {},
         {"Some Linux 1", "64-bit", "6.1.0-test", "20200115093000.250000+060", date, time, "2020", "1", "15", "9", "30", "0",
          "250000", "+060", "", ""}},
        // No install date: its eleven values empty, the others shown.
        {"no install date", Variant::null(), {},
         {"Some Linux 1", "64-bit", "6.1.0-test", "", "", "", "", "", "", "", "", "", "", "", "", ""}},
        {"a date that is no date", Variant(QStringLiteral("20201345093000.000000+060")), {},
         {"Some Linux 1", "64-bit", "6.1.0-test", "20201345093000.000000+060", "", "", "2020", "13", "45", "9", "30", "0", "0",
          "+060", "", ""}},
        // The item's own select still applies: what it leaves out stays empty.
        {"a select of its own", Variant(QStringLiteral("20200115093000.250000+060")), {{"select", "select Version, caption from "}},
         {"Some Linux 1", "", "6.1.0-test", "", "", "", "", "", "", "", "", "", "", "", "", ""}},
    };
    const QString root = FixtureTree(QStringLiteral("cpu2"));
    for (const Case &c : cases) {
        // A fresh one-class set per case holds only Win32_OperatingSystem with that case's install
        // date, while release facts still come from the cpu2 tree.
        const TOneClassSet classes(std::make_shared<FixedOperatingSystem>(c.installDate));
        const TConfigItem item = CollectItem(
            QStringLiteral("OSBUILD2"), [&](TConfigItem &i) { CollectOSBuild2(i, TOsReleaseReader(root), classes); }, c.options);
        ASSERT_EQ(item.RawData.Titles.size(), 21) << c.what;
        QStringList values;
        for (const char *name : names)
            values << Value(item, name).toString(QLocale::c());
        EXPECT_EQ(values, c.values) << c.what;
        EXPECT_TRUE(Value(item, "windowsdirectory").isEmpty()) << "unknown is empty, not null";
        // The release facts still come from the tree.
        EXPECT_EQ(Value(item, "productname").toString(), QStringLiteral("Debian GNU/Linux 12 (bookworm)")) << c.what;
        EXPECT_TRUE(item.RawData.LastError.isEmpty()) << c.what;
    }
}

// The same UTC instant, 08:30:00.250, is written in local time with the zone's offset in minutes.
// Under CET-1 that is 09:30 and +060, and under EST5 it is 03:30 and -300.
TEST(IdentityItems, CimDateTimeText)
{
    // The old TZ is copied into a string before setenv, which may overwrite what getenv returned.
    // At the end it is restored, or unset if it was absent, and tzset runs again so later tests
    // see the original zone.
    const char *old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "CET-1", 1);
    ::tzset();
    const QDateTime utc(QDate(2020, 1, 15), QTime(8, 30, 0, 250), Qt::UTC);
    EXPECT_EQ(CimDateTimeText(utc.toLocalTime()), QStringLiteral("20200115093000.250000+060"));
    ::setenv("TZ", "EST5", 1);
    ::tzset();
    EXPECT_EQ(CimDateTimeText(utc.toLocalTime()), QStringLiteral("20200115033000.250000-300"));
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// One variable is set, one is set empty and a third is removed. ENVVAR must give name and value
// for set ones, the empty value included. An unset name, a differently cased name, an empty key or
// a key holding '=' must give no row.
TEST(IdentityItems, EnvironmentVariables)
{
    ::setenv("ORVANE_TEST_VAR", "some value", 1);
    ::setenv("ORVANE_TEST_EMPTY", "", 1);
    ::unsetenv("ORVANE_TEST_UNSET");
    struct Case
    {
        const char *key;
        QStringList values;
    } cases[] = {
        {"ORVANE_TEST_VAR", {"ORVANE_TEST_VAR", "some value"}},
        {"ORVANE_TEST_EMPTY", {"ORVANE_TEST_EMPTY", ""}},
        {"ORVANE_TEST_UNSET", {}},
        // Names are case-sensitive here.
        {"orvane_test_var", {}},
        {"", {}},
        {"A=B", {}},
    };
    for (const Case &c : cases) {
        const TConfigItem item = RunItem(QStringLiteral("ENVVAR"), {{"key", c.key}});
        EXPECT_EQ(RowTexts(item), c.values) << c.key;
        // Titles are only checked when a row is produced.
        if (!c.values.isEmpty()) {
            EXPECT_EQ(item.RawData.Titles, QStringList({"var", "value"}));
        }
    }
}

// MONITOR reads only what SetCurrentMonitor stored, and gives no row when nothing is stored. The
// test clears it before and after so no monitor leaks into other tests; primary false shows as
// False.
TEST(IdentityItems, MonitorOnlyWhenTheWindowHandedItOver)
{
    SetCurrentMonitor(std::nullopt);
    EXPECT_TRUE(RunItem(QStringLiteral("MONITOR")).RawData.RawValues.isEmpty());
    SetCurrentMonitor(TMonitorInfo{1, QRect(1920, -120, 2560, 1440), false, 144});
    const TConfigItem item = RunItem(QStringLiteral("MONITOR"));
    EXPECT_EQ(item.RawData.Titles, QStringList({"num", "left", "top", "width", "height", "primary", "ppi"}));
    EXPECT_EQ(RowTexts(item), QStringList({"1", "1920", "-120", "2560", "1440", "False", "144"}));
    SetCurrentMonitor(std::nullopt);
    EXPECT_TRUE(RunItem(QStringLiteral("MONITOR")).RawData.RawValues.isEmpty());
}
