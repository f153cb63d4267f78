#pragma once

#include <QString>

#include <exception>

// The information text of an error line: what was being worked on and why it failed. Log lines
// carry no exception text outside a stack dump, so the reason goes into the text itself.
inline QString ErrorInfo(const QString &info, const std::exception &e)
{
    const QString reason = QString::fromUtf8(e.what());
    return info.isEmpty() ? reason : info + QStringLiteral(" : ") + reason;
}
