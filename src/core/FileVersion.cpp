#include "core/FileVersion.h"

#include "core/AppPaths.h"
#include "core/Version.h"

#include <QFileInfo>

QString FileVersionText(const QString &path, bool four)
{
    const QFileInfo fi(path);
    if (!fi.exists() || fi.canonicalFilePath() != QFileInfo(ExecutablePath()).canonicalFilePath())
        return QString();
    if (four)
        return QStringLiteral("%1.%2.%3.%4")
            .arg(ORVANE_VERSION_MAJOR)
            .arg(ORVANE_VERSION_MINOR)
            .arg(ORVANE_VERSION_PATCH)
            .arg(ORVANE_VERSION_BUILD);
    return QStringLiteral("%1.%2.%3").arg(ORVANE_VERSION_MAJOR).arg(ORVANE_VERSION_MINOR).arg(ORVANE_VERSION_PATCH);
}
