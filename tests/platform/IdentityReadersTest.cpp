/*
 * Checks the identity readers: the processor name from cpuinfo, os-release parsing and version
 * numbers, the kernel release and architecture, host and user names, DMI vendor data and time zone
 * biases. Pure parsers are fed inline text and tree readers the fixture trees. A few tests compare
 * against the live machine through uname, hostname and id, so their outcome depends on the host
 * that runs them.
 */
#include "platform/CpuInfo.h"
#include "platform/FixtureTrees.h"
#include "platform/Identity.h"
#include "platform/OsRelease.h"
#include "platform/TimeZoneInfo.h"

#include <QProcess>

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/utsname.h>

namespace {

// Builds a calendar date at noon UTC. timegm reads the fields as UTC whatever TZ says, so the
// instant stays fixed while the tests below switch zones, and noon keeps it on that date in zones
// up to twelve hours away.
time_t Utc(int year, int month, int day)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    return ::timegm(&t);
}

} // namespace

TEST(CpuTypeName, FixturesOfX86AndArm)
{
    EXPECT_EQ(ReadCpuTypeName(FixtureTree("cpu2")), QStringLiteral("AMD Ryzen 7 5800X 8-Core Processor"));
    EXPECT_EQ(ReadCpuTypeName(FixtureTree("arm")), QStringLiteral("ARM Cortex-A72"));
    // The cpu2-later tree yields no name, which comes back as an empty string rather than a
    // failure.
    EXPECT_EQ(ReadCpuTypeName(FixtureTree("cpu2-later")), QString());
}

TEST(CpuTypeName, FallbacksOfOtherArchitectures)
{
    struct Case
    {
        const char *cpuinfo;
        const char *name;
    } cases[] = {
        // Older 32-bit ARM kernels; the lower-case "processor" line is only a number.
        {"processor\t: 0\nProcessor\t: ARMv7 Processor rev 4 (v7l)\nHardware\t: BCM2835\n", "ARMv7 Processor rev 4 (v7l)"},
        {"processor\t: 0\ncpu\t\t: POWER9 (raw), altivec supported\nclock\t\t: 2166MHz\n", "POWER9 (raw), altivec supported"},
        {"system type\t: MT7621\nprocessor\t: 0\ncpu model\t: MIPS 1004Kc V2.15\n", "MIPS 1004Kc V2.15"},
        {"processor\t: 0\nhart\t\t: 1\nisa\t\t: rv64imafdc\nuarch\t\t: sifive,u74-mc\n", "sifive,u74-mc"},
        {"processor\t: 0\nCPU implementer\t: 0x51\nCPU part\t: 0x803\n", "Qualcomm part 0x803"},
        {"processor\t: 0\nCPU implementer\t: 0x99\n", "ARM implementer 0x99"},
        // The first processor's name wins.
        {"processor : 0\nmodel name : First\n\nprocessor : 1\nmodel name : Second\n", "First"},
        {"processor\t: 0\nflags\t: fpu\n", ""},
    };
    // Each case's text goes straight to the parser, so the field names of other architectures are
    // covered without a tree. A known implementer code gives a vendor name, an unknown one its
    // code as written, and text with no name field gives an empty string.
    for (const Case &c : cases)
        EXPECT_EQ(CpuTypeNameFromCpuinfo(c.cpuinfo), QString::fromUtf8(c.name)) << c.cpuinfo;
}

TEST(OsRelease, FixturesWithFallbackLocation)
{
    TOsRelease r;
    ASSERT_TRUE(TOsReleaseReader(FixtureTree("cpu2")).ReadOsRelease(r));
    EXPECT_EQ(r.PrettyName(), QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(r.Value("VERSION_CODENAME"), QStringLiteral("bookworm"));
    EXPECT_EQ(TOsReleaseReader(FixtureTree("cpu2")).PointRelease(), 5u);

    ASSERT_TRUE(TOsReleaseReader(FixtureTree("arm")).ReadOsRelease(r)); // only /usr/lib/os-release
    EXPECT_EQ(r.Value("BUILD_ID"), QStringLiteral("rolling"));
    EXPECT_EQ(TOsReleaseReader(FixtureTree("arm")).PointRelease(), 0u);

    QString error;
    // The cpu8 tree has no os-release at either location, so reading fails with a message and
    // PrettyName then gives Linux.
    EXPECT_FALSE(TOsReleaseReader(FixtureTree("cpu8")).ReadOsRelease(r, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(r.PrettyName(), QStringLiteral("Linux"));
}

TEST(OsRelease, ParsesQuotingAndSkipsBadLines)
{
    const TOsRelease r = ParseOsRelease(
        "# comment\n"
        "NAME=\"Some \\\"Quoted\\\" Linux\"\n"
        "VERSION='1.0 LTS'\n"
        "ID=plain\n"
        "  SPACED=\"x\"  \n"
        "BROKEN=\"no end\n"
        "bad key=1\n"
        "ESCAPED=\"a\\$b\\\\c\"\n"
        "=novalue\n");
    EXPECT_EQ(r.Value("NAME"), QStringLiteral("Some \"Quoted\" Linux"));
    EXPECT_EQ(r.Value("VERSION"), QStringLiteral("1.0 LTS"));
    EXPECT_EQ(r.Value("ID"), QStringLiteral("plain"));
    EXPECT_EQ(r.Value("SPACED"), QStringLiteral("x"));
    EXPECT_EQ(r.Value("ESCAPED"), QStringLiteral("a$b\\c"));
    EXPECT_FALSE(r.Fields.contains(QStringLiteral("BROKEN")));
    // Five fields survive: NAME, VERSION, ID, SPACED and ESCAPED. The comment, the unclosed quote,
    // the key with a space and the empty key are skipped.
    EXPECT_EQ(r.Fields.size(), 5);
    // Without PRETTY_NAME the name and version make one.
    EXPECT_EQ(r.PrettyName(), QStringLiteral("Some \"Quoted\" Linux 1.0 LTS"));
}

TEST(OsRelease, VersionNumbers)
{
    struct Case
    {
        const char *text;
        quint32 point;
    } points[] = {{"12.5", 5}, {"10.13.1", 1}, {"bookworm/sid", 0}, {"12", 0}, {"", 0}, {"12.x", 0}};
    // The number after the last dot counts only when that whole tail is digits: 10.13.1 gives 1,
    // while 12.x, a plain 12 and text without dots give 0.
    for (const Case &c : points)
        EXPECT_EQ(LastPointNumber(QString::fromLatin1(c.text)), c.point) << c.text;

    struct Kernel
    {
        const char *release;
        int major, minor;
        quint32 build;
    } kernels[] = {{"6.1.0-18-amd64", 6, 1, 0}, {"5.15.146.1-microsoft-standard-WSL2", 5, 15, 146}, {"6.8-rc3", 6, 8, 0}, {"weird", 0, 0, 0}};
    // Major and minor are the first two numbers and Build is the third. A missing third number, as
    // in 6.8-rc3, gives 0, and text with no numbers leaves all three at 0.
    for (const Kernel &k : kernels) {
        TKernelVersion v;
        ParseKernelRelease(QString::fromLatin1(k.release), v);
        EXPECT_EQ(v.Major, k.major) << k.release;
        EXPECT_EQ(v.Minor, k.minor) << k.release;
        EXPECT_EQ(v.Build, k.build) << k.release;
    }
    EXPECT_EQ(ArchitectureText(QStringLiteral("x86_64")), QStringLiteral("64-bit"));
    EXPECT_EQ(ArchitectureText(QStringLiteral("aarch64")), QStringLiteral("64-bit"));
    EXPECT_EQ(ArchitectureText(QStringLiteral("armv7l")), QStringLiteral("32-bit"));
    EXPECT_EQ(ArchitectureText(QStringLiteral("i686")), QStringLiteral("32-bit"));

    struct utsname u;
    ASSERT_EQ(::uname(&u), 0);
    EXPECT_EQ(RunningKernel().Release, QString::fromUtf8(u.release));
}

TEST(HostNames, DerivedFromHostAndCanonicalName)
{
    struct Case
    {
        const char *host, *canonical;
        const char *netbios, *dnsHost, *domain, *fqdn;
    } cases[] = {
        {"web01", "web01.example.org", "WEB01", "web01", "example.org", "web01.example.org"},
        {"web01.corp.example", "", "WEB01", "web01", "corp.example", "web01.corp.example"},
        {"averyveryverylonghostname", "", "AVERYVERYVERYLO", "averyveryverylonghostname", "", "averyveryverylonghostname"},
        // A resolver answer for another name (an alias, or localhost) tells nothing.
        {"box", "localhost", "BOX", "box", "", "box"},
        {"box", "other.example.org", "BOX", "box", "", "box"},
        {"Box", "box.lan.", "BOX", "Box", "lan", "Box.lan"},
    };
    // NetBios is the first label upper-cased and cut to 15 characters. The domain comes from dots
    // in the host name, or else from a canonical name whose first label matches the host
    // regardless of case, with any trailing dot dropped. DnsHost keeps the host's own case.
    for (const Case &c : cases) {
        const THostNames n = HostNamesFrom(QString::fromLatin1(c.host), QString::fromLatin1(c.canonical));
        EXPECT_EQ(n.NetBios, QString::fromLatin1(c.netbios)) << c.host;
        EXPECT_EQ(n.DnsHost, QString::fromLatin1(c.dnsHost)) << c.host;
        EXPECT_EQ(n.DnsDomain, QString::fromLatin1(c.domain)) << c.host;
        EXPECT_EQ(n.DnsFullyQualified, QString::fromLatin1(c.fqdn)) << c.host;
    }
}

TEST(HostNames, LiveNamesMatchTheMachine)
{
    const QString host = CommandOutput(QStringLiteral("hostname")).trimmed();
    ASSERT_FALSE(host.isEmpty());
    const THostNames n = ReadHostNames();
    // The live host name may carry dots, so only its first label is compared, and NetBios must
    // follow the same 15-character upper-case rule.
    EXPECT_EQ(n.DnsHost, host.section(QLatin1Char('.'), 0, 0));
    EXPECT_EQ(n.NetBios, n.DnsHost.toUpper().left(15));
    EXPECT_TRUE(n.DnsFullyQualified.startsWith(n.DnsHost));
}

TEST(UserName, MatchesIdUn)
{
    // Compared with what id -un prints, which runs as the same user as the test.
    EXPECT_EQ(EffectiveUserName(), CommandOutput(QStringLiteral("id"), {QStringLiteral("-un")}).trimmed());
}

TEST(OemInfo, DmiVendorAndProduct)
{
    TOemInfo oem;
    ASSERT_TRUE(ReadOemInfo(oem, FixtureTree("cpu8")));
    EXPECT_EQ(oem.Manufacturer, QStringLiteral("Dell Inc."));
    EXPECT_EQ(oem.Model, QStringLiteral("PowerEdge R740"));
    // The arm tree has no DMI vendor data, so the read fails.
    EXPECT_FALSE(ReadOemInfo(oem, FixtureTree("arm")));
}

TEST(TimeZoneInfo, BiasesFollowTheUtcEqualsLocalPlusBiasRule)
{
    struct Case
    {
        const char *tz;
        time_t when;
        const char *name; // of the half of the year `when` lies in
        int bias, daylightBias;
        bool daylightNow;
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", Utc(2024, 1, 15), "CET", -60, -60, false},
        {"CET-1CEST,M3.5.0,M10.5.0/3", Utc(2024, 7, 15), "CEST", -60, -60, true},
        {"EST5EDT,M3.2.0,M11.1.0", Utc(2024, 7, 15), "EDT", 300, -60, true},
        // Southern hemisphere: daylight time around the turn of the year.
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", Utc(2024, 1, 15), "AEDT", -600, -60, true},
        {"IST-5:30", Utc(2024, 7, 15), "IST", -330, 0, false},
        {"UTC0", Utc(2024, 7, 15), "UTC", 0, 0, false},
    };
    // Bias is the minutes added to local time to reach UTC, so zones east of Greenwich are
    // negative: CET gives -60, EST 300 and India -330. DaylightBias applies on top during daylight
    // time and is 0 where a zone has no daylight rule. StandardBias is 0 in every case.
    for (const Case &c : cases) {
        // Each case runs under its POSIX TZ rule string, and the date picks the half of the year;
        // in the Australian rule, January falls in daylight time.
        TZoneGuard zone(c.tz);
        const TTimeZoneInfo z = ReadTimeZoneInfo(c.when);
        EXPECT_EQ(z.Bias, c.bias) << c.tz;
        EXPECT_EQ(z.StandardBias, 0) << c.tz;
        EXPECT_EQ(z.DaylightBias, c.daylightBias) << c.tz;
        EXPECT_EQ(z.DaylightNow, c.daylightNow) << c.tz;
        EXPECT_EQ(z.DaylightNow ? z.DaylightName : z.StandardName, QString::fromLatin1(c.name)) << c.tz;
        // A zone without a daylight rule repeats its standard name as the daylight name.
        if (!z.HasDaylight) {
            EXPECT_EQ(z.DaylightName, z.StandardName) << c.tz;
        }
    }
}
