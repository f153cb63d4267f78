#pragma once

#include "core/Snapshot.h"

#include <QList>
#include <QString>

#include <memory>

// User functions of the [functions] section: name and body in file order. Published by the
// configuration load as one immutable list, read by the template engine on any thread.
struct TUserFunction
{
    QString Name;
    QString Body;
};
using TUserFunctions = QList<TUserFunction>;

std::shared_ptr<const TUserFunctions> UserFunctions();
void PublishUserFunctions(const TUserFunctions &functions);
