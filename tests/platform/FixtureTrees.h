#pragma once

// The machine trees the readers are pointed at in tests (tests/fixtures/platform/<scenario>, each
// holding /proc, /sys, /etc... of one machine), and a writable copy of one for tests that change
// files between two samples.

#include "support/TestSupport.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>

inline QString FixtureTree(const QString &scenario)
{
    return FixturePath(QStringLiteral("platform/") + scenario);
}

class TFixtureCopy
{
public:
    explicit TFixtureCopy(const QString &scenario) : m_dir(std::make_unique<QTemporaryDir>())
    {
        std::filesystem::copy(FixtureTree(scenario).toStdString(), m_dir->path().toStdString(),
                              std::filesystem::copy_options::recursive);
    }
    QString root() const { return m_dir->path(); }
    // Replaces one file of the copy by the same file of another scenario.
    void take(const QString &scenario, const QString &file) const
    {
        Write(file, ReadFileBytes(FixtureTree(scenario) + QLatin1Char('/') + file));
    }
    void Write(const QString &file, const QByteArray &data) const
    {
        const std::filesystem::path p = (root() + QLatin1Char('/') + file).toStdString();
        std::filesystem::create_directories(p.parent_path());
        WriteFileBytes(QString::fromStdString(p.string()), data);
    }
    void remove(const QString &file) const { std::filesystem::remove((root() + QLatin1Char('/') + file).toStdString()); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};
