/*
 * Points DCONF_PROFILE at a profile in a temporary folder whose only database is settings.db
 * there, and replaces that file on each Compile. The constructor saves the previous value and the
 * destructor puts it back or unsets it.
 */
#include "support/SettingsFixture.h"

#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <cstdio>

TSettingsFixture::TSettingsFixture()
{
    m_hadProfile = qEnvironmentVariableIsSet("DCONF_PROFILE");
    m_oldProfile = qgetenv("DCONF_PROFILE");
    const QString profile = m_dir.filePath(QStringLiteral("profile"));
    // The profile holds one line, "file-db:" followed by the database path.
    WriteFileBytes(profile, "file-db:" + QFile::encodeName(DatabaseFile()) + "\n");
    qputenv("DCONF_PROFILE", QFile::encodeName(profile));
}

TSettingsFixture::~TSettingsFixture()
{
    if (m_hadProfile)
        qputenv("DCONF_PROFILE", m_oldProfile);
    else
        qunsetenv("DCONF_PROFILE");
}

bool TSettingsFixture::Compile(const QString &keyfileDir)
{
    // Each compile writes to a new numbered file, so output from an earlier run cannot be taken
    // for this one.
    const QString next = m_dir.filePath(QStringLiteral("next-%1.db").arg(++m_generation));
    TChildProcess dconf;
    if (!dconf.Start(QStringLiteral("dconf"), {QStringLiteral("compile"), next, keyfileDir}) || !dconf.WaitForFinished(10000) ||
        dconf.Status() != 0 || !QFile::exists(next))
        return false;
    // The rename replaces the database in one step, so the store sees either the old file or the
    // new one.
    return std::rename(QFile::encodeName(next).constData(), QFile::encodeName(DatabaseFile()).constData()) == 0;
}

bool TSettingsFixture::CompileText(const QByteArray &keyfile)
{
    // Uses the number Compile is about to take: after two compiles this is keyfiles-3.d, compiled
    // into next-3.db.
    const QString folder = m_dir.filePath(QStringLiteral("keyfiles-%1.d").arg(m_generation + 1));
    QDir().mkpath(folder);
    WriteFileBytes(folder + QStringLiteral("/settings"), keyfile);
    return Compile(folder);
}
