/*
 * Runs the program under test with QProcess in a working folder that has its own XDG_CONFIG_HOME
 * and LC_ALL, and cuts its standard output into blocks at blank lines. Read moves each complete
 * block from m_pending into m_blocks and m_last. WaitForBlock and BlockCount call Read, Value
 * looks up a label in m_last, and Stop ends the process.
 */
#include "support/ProgramRun.h"

#include <QElapsedTimer>

QString TProgramRun::Binary()
{
    // A non-empty ORVANE_BINARY overrides the path fixed at build time.
    const QString b = qEnvironmentVariable("ORVANE_BINARY");
    return b.isEmpty() ? QStringLiteral(ORVANE_BINARY_PATH) : b;
}

TProgramRun::TProgramRun(const QString &workDir, const QStringList &args, const QString &locale, const QStringList &wrapper)
{
    m_proc.setWorkingDirectory(workDir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), locale);
    // Configuration goes under the test's folder, so the user's own files are not read or written.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), workDir + QStringLiteral("/xdg"));
    m_proc.setProcessEnvironment(env);
    const QStringList programArgs = QStringList{QStringLiteral("-console")} + args;
    if (wrapper.isEmpty())
        m_proc.start(Binary(), programArgs);
    else
        m_proc.start(wrapper.first(), wrapper.mid(1) + QStringList{Binary()} + programArgs);
    m_started = m_proc.waitForStarted(5000);
}

TProgramRun::~TProgramRun()
{
    if (m_proc.state() != QProcess::NotRunning) {
        m_proc.kill();
        m_proc.waitForFinished(3000);
    }
}

void TProgramRun::Read()
{
    m_pending += m_proc.readAllStandardOutput();
    qsizetype end;
    // For example, pending "A\t1\nB\t2\n\nC" yields the block ["A\t1","B\t2"] and keeps "C" until
    // more output arrives.
    while ((end = m_pending.indexOf("\n\n")) >= 0) {
        const QString block = QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 2);
        // An empty block becomes an empty list rather than a list holding one empty line.
        m_last = block.isEmpty() ? QStringList() : block.split(QLatin1Char('\n'));
        m_blocks << m_last;
    }
}

bool TProgramRun::WaitForBlock(const std::function<bool(const QStringList &)> &pred, int ms)
{
    QElapsedTimer t;
    t.start();
    // seen starts at 0, so blocks read before this call count as well.
    qsizetype seen = 0;
    while (t.elapsed() < ms) {
        Read();
        for (; seen < m_blocks.size(); ++seen) {
            if (pred(m_blocks.at(seen))) {
                m_last = m_blocks.at(seen);
                return true;
            }
        }
        // Checked after the scan, so output left by a program that has just exited is still
        // examined.
        if (m_proc.state() == QProcess::NotRunning)
            return false;
        m_proc.waitForReadyRead(100);
    }
    return false;
}

QString BlockValue(const QStringList &block, const QString &label)
{
    for (const QString &line : block) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // The label is the text before the first tab, and the first matching line wins.
        if (tab >= 0 && line.left(tab) == label)
            return line.mid(tab + 1);
    }
    return QString();
}

QString TProgramRun::Value(const QString &label) const
{
    return BlockValue(m_last, label);
}

int TProgramRun::Stop()
{
    m_proc.terminate();
    if (!m_proc.waitForFinished(5000)) {
        m_proc.kill();
        m_proc.waitForFinished(3000);
        return -1;
    }
    // A crash gives -1, the same as a forced kill.
    return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
}

QByteArray TProgramRun::Stderr()
{
    return m_proc.readAllStandardError();
}
