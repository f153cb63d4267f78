#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Runs a program with its arguments, as a command item does: no shell. The child gets
// /dev/null as standard input, one pipe as standard output and standard error, a working
// folder, its own process group, default signal dispositions and an empty signal mask, and
// no other descriptor of ours. Its output is drained while it runs, so a command that writes
// more than a pipe holds never stalls.
struct TCommandRequest
{
    QString Program;   // found through PATH when it holds no "/"
    QStringList Arguments; // argv[1...]
    QString WorkDir;   // empty: ours
    // Longer output is still read (the command must not stall) but not kept.
    qint64 OutputLimit = qint64(16) << 20;
    // Milliseconds the command may run; negative: no limit of its own.
    qint64 TimeLimitMs = -1;
    // Asked while waiting; true ends the command.
    std::function<bool()> ShouldStop;
};

struct TCommandResult
{
    bool Started = false;
    int StartError = 0;  // errno when it did not start
    int ExitCode = 0;    // its exit status, or 128 + the signal that ended it
    bool Ended = false;  // ended by us: out of time, or stopped
    bool OutputCut = false;
    QByteArray Output;
};

// Runs the command to its end, or until its time is up or ShouldStop says so: then its whole
// process group is killed.
TCommandResult RunCommand(const TCommandRequest &request);

// Kills the process group of every command still running and lets no new one start (program
// end). Safe to call from any thread.
void EndRunningCommands();
