#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A settings database of the desktop's store, compiled with "dconf compile" from keyfiles, that
// the store reads while the object lives: DCONF_PROFILE points at a profile naming it alone,
// so the user's own settings are never read. Restores DCONF_PROFILE when it ends.
class TSettingsFixture
{
public:
    TSettingsFixture();
    ~TSettingsFixture();
    TSettingsFixture(const TSettingsFixture &) = delete;
    TSettingsFixture &operator=(const TSettingsFixture &) = delete;

    // Compiles a keyfile folder (tests/fixtures/dconf/NAME.d) into a new file and renames it
    // over the database, the way the settings service replaces it. False when dconf fails.
    bool Compile(const QString &keyfileDir);
    // The same from the text of one keyfile.
    bool CompileText(const QByteArray &keyfile);
    QString DatabaseFile() const { return m_dir.filePath(QStringLiteral("settings.db")); }

private:
    QTemporaryDir m_dir;
    int m_generation = 0;
    bool m_hadProfile = false;
    QByteArray m_oldProfile;
};
