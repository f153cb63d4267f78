#pragma once

#include "core/DateTime.h"

#include <QString>

#include <exception>

enum TLogLevel {
    logDebug,
    logError,
    logInfo,
    logData,
    logUI,
    logCollector,
    logWarn,
    logDebugOnError,
    logUser,
    logTiming,
};

// Name printed in the log line for a level ("DEBUG", "ERROR", ...).
QString LogLevelName(TLogLevel level);

// Logs one message. Callable from any thread: calls are serialised, and lines keep the
// order of the calls. A call made while the same thread is already writing is dropped.
void WriteLog(const QString &methodName, const QString &info, TLogLevel level);
void WriteLog(const QString &methodName, const QString &info, const std::exception &e, TLogLevel level);
// The class name of an exception, a space and its message.
QString ExceptionText(const std::exception &e);

// Level words ("debug error info ...", see the configuration's "log-level"). An empty list
// changes nothing.
void SetLogLevels(const QString &words);
quint16 LogLevels();
// Event-log levels from the words "error", "info", "warn" and "user"; empty clears.
void SetEventLogLevels(const QString &words);
quint16 EventLogLevels();

void SetLogFileName(const QString &fileName);
QString LogFileName();

// Starts logging: sets it active, clears the remembered messages and rebuilds the banner,
// which reaches the file once per process, at its first opening.
void WriteLogBanner();
// Turns logging off; messages are dropped until the next WriteLogBanner.
void StopLogging();
bool LogActive();

// Suppresses the log file and the event log (screen-saver preview).
void SetLogSuppressed(bool suppressed);

// A text as it appears in a log line: line ends and other control characters are shown as
// \r, \n, \xNN or \uNNNN, so a message is always one line whatever values it carries.
// Tabs stay as they are.
QString EscapeLogText(const QString &text);

// Builds one log line as written to the file, without the line end.
QString FormatLogLine(TDateTime dt, TLogLevel level, const QString &method, const QString &info,
                      const QString &infoEx);

// Forgets all logging state; for tests.
void ResetLoggingForTests();
