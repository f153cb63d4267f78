#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

#include <sys/types.h>

// A helper program run by a test, started with posix_spawn. QProcess starts its children with
// a vfork-like clone that runs on the calling thread's memory, which the thread sanitizer's
// runtime cannot follow (it stops the test, or loses track of that thread's locks and reports
// races that are not there); the tests run under it start their helpers with this instead.
class TChildProcess
{
public:
    enum class TOutput
    {
        Capture,              // standard output is read by the test; standard error is dropped
        CaptureAndShowErrors, // standard output is read by the test; standard error is ours
        Inherit,              // both go where the test's own go
    };

    TChildProcess() = default;
    // Kills and reaps a child still running.
    ~TChildProcess();
    TChildProcess(const TChildProcess &) = delete;
    TChildProcess &operator=(const TChildProcess &) = delete;

    // Starts `program` (looked up in PATH unless it holds a "/") with `args`.
    bool Start(const QString &program, const QStringList &args, TOutput output = TOutput::Capture);
    // Reads standard output until `enough(all output so far)` holds, the child closes it or
    // `ms` have passed; returns all output read so far. Without `enough`, reads to the end.
    QByteArray ReadOutput(int ms, const std::function<bool(const QByteArray &)> &enough = {});
    // Waits up to `ms` for the child to end; true once it has ended (and been reaped).
    bool WaitForFinished(int ms);
    // Exit status as waitpid reported it; only after WaitForFinished() returned true.
    int Status() const { return m_status; }
    void Terminate();
    void Kill();

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_status = 0;
    QByteArray m_output;
};
