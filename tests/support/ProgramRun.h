#pragma once

#include <QProcess>
#include <QStringList>

#include <functional>

// The built program, started headless (-console) in a folder of the test's, whose refreshes
// (blocks of "label<TAB>value" lines separated by a blank line) the test reads.
class TProgramRun
{
public:
    // `locale` is the program's LC_ALL; a `wrapper` command (with its arguments) starts the
    // program when given, as "ip netns exec NAME" does.
    TProgramRun(const QString &workDir, const QStringList &args, const QString &locale = QStringLiteral("C.UTF-8"),
                const QStringList &wrapper = {});
    ~TProgramRun();

    bool Started() const { return m_started; }
    // Waits until a refresh satisfies `pred`; false after `ms` milliseconds.
    bool WaitForBlock(const std::function<bool(const QStringList &)> &pred, int ms);
    // The value shown for a label in the last refresh; null when the label is not shown.
    QString Value(const QString &label) const;
    QStringList LastBlock() const { return m_last; }
    // The refreshes read so far, output waiting included.
    qsizetype BlockCount()
    {
        Read();
        return m_blocks.size();
    }
    // SIGTERM, then the exit code (-1 when it had to be killed).
    int Stop();
    QByteArray Stderr();
    qint64 Pid() const { return m_proc.processId(); }

    static QString Binary();

private:
    void Read();
    QProcess m_proc;
    QByteArray m_pending;
    QStringList m_last;
    QList<QStringList> m_blocks;
    bool m_started = false;
};

// The value of `label` in one refresh block; null when absent.
QString BlockValue(const QStringList &block, const QString &label);
