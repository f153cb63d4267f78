/*
 * Fills the OSBUILD and OSBUILD2 items. CollectOSBuild combines the os-release pretty name with
 * the running kernel's major, minor and build numbers. CollectOSBuild2 first runs the WMI item on
 * the same item against Win32_OperatingSystem through ReadOperatingSystem, which clears the item's
 * titles and values afterwards. It then merges those values with os-release fields and the kernel
 * release into one 21-column row.
 */
#include "providers/IdentityProviders.h"

#include "core/Logging.h"
#include "core/OptionStore.h"
#include "platform/OsRelease.h"
#include "providers/LinuxClasses.h"
#include "providers/WmiItem.h"

#include <QDateTime>
#include <QLocale>

namespace {

// A failed read is logged at error level, and the release is returned either way, so callers
// always get an object to read fields from.
TOsRelease ReadRelease(const QString &method, const TOsReleaseReader &reader)
{
    TOsRelease release;
    QString error;
    if (!reader.ReadOsRelease(release, &error))
        WriteLog(method, error, logError);
    return release;
}

// Empty text becomes an empty Variant rather than an empty string value.
Variant TextOrEmpty(const QString &text)
{
    return text.isEmpty() ? Variant() : Variant(text);
}

} // namespace

void CollectOSBuild(TConfigItem &item, const TOsReleaseReader &reader)
{
    const TOsRelease release = ReadRelease(QStringLiteral("GetOSBuild"), reader);
    const TKernelVersion kernel = RunningKernel();
    SetStringArray(item.RawData.Titles, {QStringLiteral("name"), QStringLiteral("major"), QStringLiteral("minor"), QStringLiteral("build")});
    SetDataArray(item.RawData.RawValues,
                 {Variant(release.PrettyName()), Variant(qint32(kernel.Major)), Variant(qint32(kernel.Minor)), Variant(kernel.Build)}, false);
}

void GetOSBuild(PConfigItem pItem)
{
    CollectOSBuild(*pItem, TOsReleaseReader());
}

namespace {

// The values OSBUILD2 takes from the operating-system class, by their lower-cased names.
enum WmiValue {
    // wYear through wMicrosecond, and wYear through wUtcOffset, must stay contiguous and in this
    // order. ShortInstallTexts loops over the first range and CollectOSBuild2 copies the second
    // with mid. WmiNames must follow the same order.
    wCaption, wArchitecture, wVersion, wWindowsDirectory, wSystemDirectory, wInstallDate, wYear, wMonth, wDay, wHour,
    wMinute, wSecond, wMicrosecond, wUtcOffset, wCount
};
const char *const WmiNames[wCount] = {"caption", "osarchitecture", "version", "windowsdirectory", "systemdirectory",
                                      "installdate", "installdate_year", "installdate_month", "installdate_day",
                                      "installdate_hour", "installdate_minute", "installdate_second",
                                      "installdate_msecond", "installdate_utcoffset"};

// Runs the WMI item on the item itself and picks the values from its first row; a value the
// class does not know (null) stays empty, as one the query did not return. The item's values
// are left empty for the caller's row.
TVarArray ReadOperatingSystem(TConfigItem &item, const WqlClassSet &classes)
{
    // The namespace and query options are written onto the caller's item and stay set after this
    // call.
    SetOption(item, QStringLiteral("namespace"), Variant(QStringLiteral("root\\cimv2")));
    SetOption(item, QStringLiteral("query"), Variant(QStringLiteral("Win32_OperatingSystem")));
    CollectCustomWMI(item, classes);
    TVarArray picked(wCount);
    if (!item.RawData.RawValues.isEmpty()) {
        const TVarArray &row = item.RawData.RawValues.first();
        // Titles are matched in lower case against WmiNames. Columns with other names are ignored,
        // and the loop stops at whichever of titles or row is shorter.
        for (qsizetype i = 0; i < item.RawData.Titles.size() && i < row.size(); ++i) {
            const QString name = item.RawData.Titles.at(i).toLower();
            for (int w = 0; w < wCount; ++w) {
                if (name == QLatin1String(WmiNames[w])) {
                    // A null from the class is turned into an empty Variant, the same as a column
                    // the query did not return.
                    picked[w] = row.at(i).isNull() ? Variant() : row.at(i);
                    break;
                }
            }
        }
    }
    // Both titles and values are cleared so the caller can set its own header and row on the same
    // item.
    item.RawData.RawValues.clear();
    item.RawData.Titles.clear();
    return picked;
}

// The install date and time in the locale's short formats, from the date's parts; empty
// when they do not make a valid date and time. The fraction is in microseconds.
std::pair<Variant, Variant> ShortInstallTexts(const TVarArray &wmi)
{
    // All seven date and time parts are required; if any one is empty, both texts are empty.
    for (int w = wYear; w <= wMicrosecond; ++w) {
        if (wmi.at(w).isEmptyOrNull())
            return {};
    }
    const QDate date(wmi.at(wYear).toInt(), wmi.at(wMonth).toInt(), wmi.at(wDay).toInt());
    // The class gives microseconds and QTime takes milliseconds, so 123456 becomes 123.
    const QTime time(wmi.at(wHour).toInt(), wmi.at(wMinute).toInt(), wmi.at(wSecond).toInt(), wmi.at(wMicrosecond).toInt() / 1000);
    if (!date.isValid() || !time.isValid())
        return {};
    const QLocale locale = QLocale::system();
    return {Variant(locale.toString(date, QLocale::ShortFormat)), Variant(locale.toString(time, QLocale::ShortFormat))};
}

} // namespace

void CollectOSBuild2(TConfigItem &item, const TOsReleaseReader &reader, const WqlClassSet &classes)
{
    const QString method = QStringLiteral("GetOSBuild2");
    WriteLog(method, QString(), logDebug);
    const TVarArray wmi = ReadOperatingSystem(item, classes);
    const TOsRelease release = ReadRelease(method, reader);

    // An unknown install date leaves its eleven values empty; the others are still shown.
    if (wmi.at(wInstallDate).isEmptyOrNull())
        WriteLog(method, QStringLiteral("The root file system does not record its creation time"), logDebug);
    const auto [shortDate, shortTime] = ShortInstallTexts(wmi);

    // The display version is VERSION_CODENAME, or BUILD_ID when the code name is missing or blank.
    QString displayVersion = release.Value("VERSION_CODENAME").trimmed();
    if (displayVersion.isEmpty())
        displayVersion = release.Value("BUILD_ID").trimmed();

    SetStringArray(item.RawData.Titles,
                   {QStringLiteral("operating_system"), QStringLiteral("architecture"), QStringLiteral("version"),
                    QStringLiteral("install_date"), QStringLiteral("install_date_short"), QStringLiteral("install_time_short"),
                    QStringLiteral("install_date_year"), QStringLiteral("install_date_month"), QStringLiteral("install_date_day"),
                    QStringLiteral("install_date_hour"), QStringLiteral("install_date_minute"), QStringLiteral("install_date_second"),
                    QStringLiteral("install_date_msecond"), QStringLiteral("install_date_utcoffset"), QStringLiteral("major_version"),
                    QStringLiteral("minor_version"), QStringLiteral("build"), QStringLiteral("display_version"),
                    QStringLiteral("windowsdirectory"), QStringLiteral("systemdirectory"), QStringLiteral("productname")});
    // The row follows the titles: 6 values, then the 8 parts from year to UTC offset (13 − 6 + 1 =
    // 8 via mid), then 7 more, giving 21 in all.
    TVarArray row{wmi.at(wCaption), wmi.at(wArchitecture), wmi.at(wVersion), wmi.at(wInstallDate), shortDate, shortTime};
    row += wmi.mid(wYear, wUtcOffset - wYear + 1);
    // major_version comes from VERSION_ID, minor_version from the reader's point release, and
    // build from the running kernel's release text.
    row += TVarArray{Variant(release.Value("VERSION_ID").trimmed()), Variant(reader.PointRelease()),
                     Variant(RunningKernel().Release.trimmed()), TextOrEmpty(displayVersion), wmi.at(wWindowsDirectory),
                     wmi.at(wSystemDirectory), Variant(release.PrettyName().trimmed())};
    SetDataArray(item.RawData.RawValues, row, false);
}

void GetOSBuild2(PConfigItem pItem)
{
    CollectOSBuild2(*pItem, TOsReleaseReader(), LinuxClasses());
}
