/*
 * Tests PlanOpenTarget, which turns a configured target and argument string into a plan: open a
 * URL, run a program, open a document, report a missing target or reject the arguments, together
 * with the resolved target and argument list. The test passes its own expansion function and
 * search path, so the results depend only on the files it creates in a temporary directory.
 */
#include "providers/OpenTarget.h"

#include "core/Logging.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Adds owner execute permission when asked; below, run.sh is executable and planned as a program,
// while notes.txt is not and is planned as a document.
void WriteFile(const QString &path, const QByteArray &bytes, bool executable)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// $VAR$ stands for a user variable, %NAME% for the environment: the test's own expansion.
QString Expand(const QString &text)
{
    QString s = text;
    s.replace(QStringLiteral("$evil$"), QStringLiteral("a; rm -rf x $(touch y)"));
    s.replace(QStringLiteral("%TOOLS%"), QStringLiteral("/opt/tools"));
    return s;
}

TEST(OpenTarget, DecidesByWhatTheTargetIs)
{
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    WriteFile(bin + QStringLiteral("/orvtool"), "#!/bin/sh\n", true);
    WriteFile(dir.filePath(QStringLiteral("run.sh")), "#!/bin/sh\n", true);
    WriteFile(dir.filePath(QStringLiteral("notes.txt")), "text", false);
    // The search path lists bin and then a directory that does not exist, so the bare name orvtool
    // resolves to bin/orvtool.
    const QString path = bin + QStringLiteral(":/nonexistent");

    struct Case
    {
        QString uri;
        QString args;
        TOpenKind kind;
        QString target;
        QStringList arguments;
    };
    const QString root = dir.path();
    // Arguments split on spaces, with double or single quotes grouping words and being removed. A
    // lone opening quote gives BadArguments, whose target and arguments the loop does not compare.
    // Backslashes become forward slashes before the lookup. An existing directory counts as a
    // document, and an empty target as missing.
    const Case cases[] = {
        {QStringLiteral("https://example.org/a?b=c"), QString(), TOpenKind::Url, QStringLiteral("https://example.org/a?b=c"), {}},
        {QStringLiteral("mailto:someone@example.org"), QString(), TOpenKind::Url, QStringLiteral("mailto:someone@example.org"), {}},
        {QStringLiteral("file:///tmp"), QString(), TOpenKind::Url, QStringLiteral("file:///tmp"), {}},
        {root + QStringLiteral("/run.sh"), QStringLiteral("one \"two words\" 'three'"), TOpenKind::Program,
         root + QStringLiteral("/run.sh"), {QStringLiteral("one"), QStringLiteral("two words"), QStringLiteral("three")}},
        // A value put in by expansion stays one word and is never read by a shell.
        {root + QStringLiteral("/run.sh"), QStringLiteral("--name=$evil$ x"), TOpenKind::Program, root + QStringLiteral("/run.sh"),
         {QStringLiteral("--name=a; rm -rf x $(touch y)"), QStringLiteral("x")}},
        {QStringLiteral("orvtool"), QStringLiteral("%TOOLS%/a"), TOpenKind::Program, bin + QStringLiteral("/orvtool"),
         {QStringLiteral("/opt/tools/a")}},
        {root + QStringLiteral("/notes.txt"), QString(), TOpenKind::Document, root + QStringLiteral("/notes.txt"), {}},
        {root, QString(), TOpenKind::Document, root, {}},
        // The configuration's separators.
        {root + QStringLiteral("\\notes.txt"), QString(), TOpenKind::Document, root + QStringLiteral("/notes.txt"), {}},
        {QStringLiteral("no-such-program-anywhere"), QString(), TOpenKind::Missing, QStringLiteral("no-such-program-anywhere"), {}},
        {root + QStringLiteral("/gone"), QString(), TOpenKind::Missing, root + QStringLiteral("/gone"), {}},
        {QString(), QString(), TOpenKind::Missing, QString(), {}},
        {root + QStringLiteral("/run.sh"), QStringLiteral("\"open"), TOpenKind::BadArguments, QString(), {}},
    };
    for (const Case &c : cases) {
        const TOpenPlan plan = PlanOpenTarget(c.uri, c.args, Expand, path);
        SCOPED_TRACE(c.uri.toStdString() + " " + c.args.toStdString());
        EXPECT_EQ(int(plan.Kind), int(c.kind));
        if (c.kind != TOpenKind::BadArguments) {
            EXPECT_EQ(plan.Target, c.target);
            EXPECT_EQ(plan.Arguments, c.arguments);
        }
    }
}

TEST(OpenTarget, LongExpandedTargetsAreNotCut)
{
    const QString longPath = QStringLiteral("https://example.org/") + QString(600, QLatin1Char('a'));
    // The expansion turns a short target into a 620-character URL; the plan keeps it whole.
    const TOpenPlan plan = PlanOpenTarget(QStringLiteral("%LONG%"), QString(),
                                          [&](const QString &t) { return t == QLatin1String("%LONG%") ? longPath : t; },
                                          QString());
    EXPECT_EQ(plan.Target, longPath);
}

} // namespace
