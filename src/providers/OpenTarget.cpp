/*
 * Decides how to open a target and then opens it through a launcher that can be replaced.
 * PlanOpenTarget splits the argument text into words, expands each word and the uri, and
 * classifies the target: an address with a scheme, a bare name found on the search path, an
 * existing executable file, any other existing path, or nothing. OpenTarget expands user variables
 * and environment variables, plans with the process's PATH, and hands the plan to the current
 * launcher. Each failure is logged with an errno number. The launcher pointer starts at the
 * desktop launcher and SetTargetLauncher swaps it.
 */
#include "providers/OpenTarget.h"

#include "core/EnvVars.h"
#include "core/Logging.h"
#include "engine/UserVariables.h"
#include "providers/CommandText.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>

namespace {

bool HasScheme(const QString &uri)
{
    // Two letters at least: a single letter and a colon is a drive of the configuration's
    // origin, not a scheme.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(uri).hasMatch();
}

// Empty PATH entries are skipped. If no directory is left, the lookup is not made, because
// findExecutable given an empty list would fall back to the process's own PATH.
QString FindInPath(const QString &name, const QString &searchPath)
{
    QStringList dirs;
    for (const QString &d : searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dirs.append(d);
    return dirs.isEmpty() ? QString() : QStandardPaths::findExecutable(name, dirs);
}

class TDesktopLauncher : public TTargetLauncher
{
public:
    bool OpenUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
    bool StartDetached(const QString &program, const QStringList &arguments, QString *error) override
    {
        QProcess p;
        p.setProgram(program);
        p.setArguments(arguments);
        // The detached program reads its input from the null device, not from this process's
        // standard input.
        p.setStandardInputFile(QProcess::nullDevice());
        if (p.startDetached())
            return true;
        if (error)
            *error = p.errorString();
        return false;
    }
};

TDesktopLauncher g_desktop;
TTargetLauncher *g_launcher = &g_desktop;

} // namespace

TOpenPlan PlanOpenTarget(const QString &uri, const QString &args, const std::function<QString(const QString &)> &expand,
                         const QString &searchPath)
{
    TOpenPlan plan;
    QStringList words;
    QString error;
    // Splitting happens before expansion so that an expanded value stays inside its word. A split
    // error returns before the uri is even expanded.
    if (!SplitArgumentWords(args, words, &error)) {
        plan.Kind = TOpenKind::BadArguments;
        plan.Error = error;
        return plan;
    }
    for (QString &w : words)
        w = expand(w);
    const QString target = expand(uri).trimmed();
    plan.Arguments = words;
    // An uri that is blank after expansion is Missing with an empty Target.
    if (target.isEmpty()) {
        plan.Kind = TOpenKind::Missing;
        return plan;
    }
    if (HasScheme(target)) {
        plan.Kind = TOpenKind::Url;
        plan.Target = target;
        return plan;
    }
    QString path = target;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Only a name without any slash, after backslashes become slashes, is looked up on the search
    // path. If it is not found there, it is checked as a path relative to the current directory.
    if (!path.contains(QLatin1Char('/'))) {
        const QString found = FindInPath(path, searchPath);
        if (!found.isEmpty()) {
            plan.Kind = TOpenKind::Program;
            plan.Target = found;
            return plan;
        }
    }
    const QFileInfo fi(path);
    if (!fi.exists()) {
        plan.Kind = TOpenKind::Missing;
        plan.Target = path;
        return plan;
    }
    plan.Target = fi.absoluteFilePath();
    // A folder is not a file even when it has execute permission, so folders always become
    // Documents.
    plan.Kind = fi.isFile() && fi.isExecutable() ? TOpenKind::Program : TOpenKind::Document;
    return plan;
}

TTargetLauncher &TargetLauncher()
{
    return *g_launcher;
}

void SetTargetLauncher(TTargetLauncher *launcher)
{
    // Passing null resets the launcher to the desktop launcher, so the pointer is never null.
    g_launcher = launcher ? launcher : &g_desktop;
}

bool OpenTarget(const QString &uri, const QString &args)
{
    const QString method = QStringLiteral("OpenTarget");
    const auto expand = [](const QString &text) { return ExpandEnvVars(ReplaceUserVariables(text), -1); };
    const TOpenPlan plan = PlanOpenTarget(uri, args, expand, qEnvironmentVariable("PATH"));
    // The log shows the uri and args as given, not as expanded. The reason in parentheses is added
    // only when there is one, and the lambda always returns false.
    auto fail = [&](int number, const QString &why) {
        WriteLog(method, QStringLiteral("Error: uri: %1 Args: %2 Error: %3").arg(uri, args).arg(number) +
                             (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')),
                 logError);
        return false;
    };
    switch (plan.Kind) {
    case TOpenKind::BadArguments:
        return fail(EINVAL, plan.Error);
    case TOpenKind::Missing:
        return fail(ENOENT, QString());
    case TOpenKind::Url:
        WriteLog(method, plan.Target, logDebug);
        if (!TargetLauncher().OpenUrl(QUrl(plan.Target)))
            return fail(ENOEXEC, QStringLiteral("no handler"));
        return true;
    case TOpenKind::Document:
        WriteLog(method, plan.Target, logDebug);
        // A document path is turned into a file URL so the desktop handler receives a local-file
        // address rather than bare text.
        if (!TargetLauncher().OpenUrl(QUrl::fromLocalFile(plan.Target)))
            return fail(ENOEXEC, QStringLiteral("no handler"));
        return true;
    case TOpenKind::Program: {
        WriteLog(method, plan.Target + QLatin1Char(' ') + plan.Arguments.join(QLatin1Char(' ')), logDebug);
        QString error;
        if (!TargetLauncher().StartDetached(plan.Target, plan.Arguments, &error))
            return fail(ENOEXEC, error);
        return true;
    }
    }
    // Reached only for a kind value outside the enum.
    return false;
}
