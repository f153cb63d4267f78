#include "providers/IdentityProviders.h"

#include "core/Logging.h"
#include "providers/CimDateTime.h"
#include "core/OptionStore.h"
#include "platform/OsRelease.h"

#include <QDateTime>
#include <QLocale>

namespace {

TOsRelease ReadRelease(const QString &method, const TOsReleaseReader &reader)
{
    TOsRelease release;
    QString error;
    if (!reader.ReadOsRelease(release, &error))
        WriteLog(method, error, logError);
    return release;
}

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

void CollectOSBuild2(TConfigItem &item, const TOsReleaseReader &reader)
{
    const QString method = QStringLiteral("GetOSBuild2");
    WriteLog(method, QString(), logDebug);
    const TOsRelease release = ReadRelease(method, reader);
    const TKernelVersion kernel = RunningKernel();

    // The install date: when it is unknown its eleven values stay empty and the others
    // are still shown.
    TVarArray install(11);
    if (const std::optional<QDateTime> utc = reader.InstallDate()) {
        const QDateTime local = utc->toLocalTime();
        const QLocale locale = QLocale::system();
        const QString cim = CimDateTimeText(utc->toLocalTime());
        install = {Variant(cim),
                   Variant(locale.toString(local.date(), QLocale::ShortFormat)),
                   Variant(locale.toString(local.time(), QLocale::ShortFormat)),
                   Variant(qint32(local.date().year())),
                   Variant(qint32(local.date().month())),
                   Variant(qint32(local.date().day())),
                   Variant(qint32(local.time().hour())),
                   Variant(qint32(local.time().minute())),
                   Variant(qint32(local.time().second())),
                   Variant(qint32(local.time().msec() * 1000)),
                   Variant(cim.right(4))};
    } else {
        WriteLog(method, QStringLiteral("The root file system does not record its creation time"), logDebug);
    }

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
    TVarArray row{Variant(release.PrettyName()), Variant(ArchitectureText(kernel.Machine)), Variant(kernel.Release)};
    row += install;
    // The folders of the other platform's system have no counterpart here.
    row += TVarArray{Variant(release.Value("VERSION_ID").trimmed()), Variant(reader.PointRelease()), Variant(kernel.Release.trimmed()),
                     TextOrEmpty(displayVersion), Variant(), Variant(), Variant(release.PrettyName().trimmed())};
    SetDataArray(item.RawData.RawValues, row, false);
}

void GetOSBuild2(PConfigItem pItem)
{
    CollectOSBuild2(*pItem, TOsReleaseReader());
}
