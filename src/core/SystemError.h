#pragma once

#include <QString>

// The text of the calling thread's last error (errno), or of the given error number, trimmed.
QString SystemErrorMessage();
QString SystemErrorMessage(int errorNumber);
