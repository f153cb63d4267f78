#pragma once

// Opening what a button or a menu entry names: a web address, a document, a folder or a
// program. Nothing goes through a shell: a program is started with its arguments as separate
// words, and a value put into an argument (user variables, %NAME%) stays inside that word.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

enum class TOpenKind {
    Url,      // an address with a scheme: the desktop's handler for it
    Program,  // an executable file, or a name found in PATH: started detached
    Document, // an existing file that is not executable, or a folder: the desktop's handler
    Missing,  // nothing of that name
    BadArguments,
};

struct TOpenPlan
{
    TOpenKind Kind = TOpenKind::Missing;
    QString Target;        // the address, document or program as it will be opened
    QStringList Arguments; // a program's argument words
    QString Error;
};

// Decides how to open `uri` with the argument text `args`. The argument text is split into
// words first (blanks separate, quotes group, see SplitArgumentWords) and `expand` is applied
// to each word afterwards and to the uri; `searchPath` is the PATH to look a bare name up in.
TOpenPlan PlanOpenTarget(const QString &uri, const QString &args, const std::function<QString(const QString &)> &expand,
                         const QString &searchPath);

// What actually opens things; tests put in one that records.
class TTargetLauncher
{
public:
    virtual ~TTargetLauncher() = default;
    virtual bool OpenUrl(const QUrl &url) = 0;
    // Starts `program` detached from this process; false with *error when it did not start.
    virtual bool StartDetached(const QString &program, const QStringList &arguments, QString *error) = 0;
};

// The launcher in use: the desktop's (QDesktopServices, QProcess::startDetached) unless a test
// set its own. Null restores the desktop's. Main thread.
TTargetLauncher &TargetLauncher();
void SetTargetLauncher(TTargetLauncher *launcher);

// Plans and opens: user variables and %NAME% expanded (no length cut), the outcome logged;
// a target that cannot be opened is logged at error level as
// "Error: uri: <uri> Args: <args> Error: <number>". True when something was opened.
bool OpenTarget(const QString &uri, const QString &args);
