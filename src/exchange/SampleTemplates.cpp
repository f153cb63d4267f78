/*
 * Finds and fills the folder of export templates in the configuration home, and turns a template
 * name into a path. CopySampleTemplates copies the sample folder shipped with the program into
 * that folder when it does not exist yet; ResolveTemplatePath later looks names up in it when they
 * are not paths on their own.
 */
#include "exchange/SampleTemplates.h"

#include "config/ConfigHome.h"
#include "core/AppPaths.h"
#include "core/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString TemplatesDir()
{
    return ConfigHome() + QStringLiteral("/templates");
}

QString SampleTemplatesDir()
{
    // Tried in this order; the first candidate that is a folder wins and is returned with its
    // "../" resolved.
    const QStringList candidates{ExecutableDir() + QStringLiteral("sample-templates"),
                                 ExecutableDir() + QStringLiteral("../share/orvane/sample-templates")};
    for (const QString &c : candidates)
        if (QFileInfo(c).isDir())
            return QDir::cleanPath(c);
    return {};
}

bool CopyTemplates(const QString &source, const QString &target)
{
    // A target that exists in any form, even as an empty folder, stops the copy, so the user's own
    // templates are never replaced.
    if (source.isEmpty() || QFileInfo::exists(target) || !QFileInfo(source).isDir())
        return false;
    if (!QDir().mkpath(target))
        return false;
    // Only files, hidden ones included, in name order; subfolders are not copied.
    const QFileInfoList files = QDir(source).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &fi : files) {
        if (!QFile::copy(fi.absoluteFilePath(), target + QLatin1Char('/') + fi.fileName())) {
            WriteLog(QStringLiteral("CopySampleTemplates"), QStringLiteral("cannot copy ") + fi.absoluteFilePath(), logError);
            // Files copied so far stay; since the folder now exists, later calls leave it as it
            // is.
            return false;
        }
    }
    return true;
}

void CopySampleTemplates()
{
    try {
        CopyTemplates(SampleTemplatesDir(), TemplatesDir());
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("CopySampleTemplates"), QString(), e, logError);
    }
}

QString ResolveTemplatePath(const QString &name)
{
    // Backslashes become slashes, so "reports\day.tpl" is looked up as "reports/day.tpl".
    const QString written = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QFileInfo::exists(written))
        return QFileInfo(written).absoluteFilePath();
    const QString fromStart = AbsoluteFromStartup(written);
    if (QFileInfo::exists(fromStart))
        return fromStart;
    // Returned even when no such file exists, so the caller reports a path under the templates
    // folder.
    return TemplatesDir() + QLatin1Char('/') + written;
}
