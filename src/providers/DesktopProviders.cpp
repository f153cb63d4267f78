#include "providers/DesktopProviders.h"

#include "core/Catalogue.h"
#include "providers/Sessions.h"
#include "providers/UnreadMail.h"

void RegisterDesktopProviders()
{
    RegisterItemProvider(QStringLiteral("RDS"), GetRds, QStringLiteral("GetRds"));
    RegisterItemProvider(QStringLiteral("RDSSESSIONS"), GetRdsSessions, QStringLiteral("GetRdsSessions"));
    RegisterItemProvider(QStringLiteral("UNREADMAIL"), GetUnreadMail, QStringLiteral("GetUnreadMail"));
}
