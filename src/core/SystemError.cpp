#include "core/SystemError.h"

#include <cerrno>
#include <cstring>

QString SystemErrorMessage()
{
    return SystemErrorMessage(errno);
}

QString SystemErrorMessage(int errorNumber)
{
    char buf[512];
    // GNU strerror_r returns the text, which may or may not live in buf.
    const char *text = strerror_r(errorNumber, buf, sizeof buf);
    return QString::fromLocal8Bit(text).trimmed();
}
