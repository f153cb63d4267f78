/*
 * Keeps the argument list in one static list and answers switch queries against it, so
 * SetCommandLine must run before either query. SwitchBody strips the dashes, and both queries skip
 * any argument that has none.
 */
#include "core/CommandLine.h"

namespace {
QStringList &Args()
{
    static QStringList args;
    return args;
}

// The switch text after its leading "-" or "--"; a null string when the argument is no switch.
QString SwitchBody(const QString &arg)
{
    // "--" is tested first; stripping a single "-" would leave "-name", which no switch name would
    // match.
    if (arg.startsWith(QLatin1String("--")))
        return arg.mid(2);
    if (arg.startsWith(QLatin1Char('-')))
        return arg.mid(1);
    return QString();
}
} // namespace

void SetCommandLine(const QStringList &arguments)
{
    Args() = arguments;
}

const QStringList &CommandLineArguments()
{
    return Args();
}

bool SwitchPresent(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QString &arg : Args()) {
        const QString body = SwitchBody(arg);
        if (body.isNull())
            continue;
        // A prefix test: the body "screensaver" checked for the name "s" compares "s" with "s" and
        // is true.
        if (body.left(name.size()).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString SwitchValue(const QString &name)
{
    for (const QString &arg : Args()) {
        const QString body = SwitchBody(arg);
        if (body.isNull())
            continue;
        // Arguments without "=" are skipped, so "-o" alone gives no value while "-o=main" gives
        // "main"; the name must match whole, not as a prefix.
        const qsizetype eq = body.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (body.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return body.mid(eq + 1);
    }
    return QString();
}
