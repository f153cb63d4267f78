#pragma once

#include "config/LoadServices.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Writes `bytes` to `dir`/`name` and returns the full path.
QString WriteTextFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes);

// Logging into a temporary file for the duration of a test; text() is the log so far.
class TLogCapture
{
public:
    TLogCapture();
    ~TLogCapture();
    QString text() const;

private:
    QTemporaryDir m_dir;
};

// A load without an engine: option texts as written, no load-time runs.
inline TLoadEngine &PlainEngine()
{
    static TLoadEngine engine;
    return engine;
}

// A front end that only counts the load's display steps; with a canvas (any non-null pointer:
// it is only passed through) the load takes the display's steps.
struct TCountingFrontEnd : TLoadFrontEnd
{
    QPaintDevice *canvas = nullptr;
    int afterLoad = 0;
    QPaintDevice *Canvas() override { return canvas; }
    void AfterLoad() override { ++afterLoad; }
};

// Puts the process-wide configuration state back to a fresh start: command line,
// configuration home, items, page titles, options, run-time choice, current folder.
class TConfigSandbox
{
public:
    explicit TConfigSandbox(const QStringList &args = {});
    ~TConfigSandbox();
    const QTemporaryDir &home() const { return m_home; }
    QString path(const QString &name) const { return m_home.filePath(name); }

private:
    QTemporaryDir m_home;
    QString m_oldCwd;
};
