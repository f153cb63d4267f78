#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// The console shows a bar as "[####......] NN%" and a history as its last values in block
// characters; a chart beside text keeps the text.
TEST(ChartConsole, ChartsShowAsText)
{
    QTemporaryDir dir;
    WriteFileBytes(dir.filePath(QStringLiteral("t.ini")),
                   "[items]\n"
                   "SET=key:b,value:70,text:Bar,hidden:0,display:%chart%,chart:bar series1:2\n"
                   "SET=key:l,value:50,text:Trend,hidden:0,display:%2 %chart%,chart:line max:100 series1:2\n"
                   "SET=key:n,value:5,text:Plain,hidden:0,display:%2\n");
    TProgramRun run(dir.path(), {QStringLiteral("-ini=t.ini")});
    ASSERT_TRUE(run.Started());
    // Half of the range: the fifth of eight blocks, once per collection.
    const QString three = QStringLiteral("50 \u2585\u2585\u2585");
    ASSERT_TRUE(run.WaitForBlock([&](const QStringList &b) { return BlockValue(b, QStringLiteral("Trend")).startsWith(three); },
                                 15000))
        << run.LastBlock().join('\n').toStdString();
    EXPECT_EQ(run.Value(QStringLiteral("Bar")), QStringLiteral("[#######...] 70%"));
    EXPECT_EQ(run.Value(QStringLiteral("Plain")), QStringLiteral("5"));
    EXPECT_EQ(run.Stop(), 0);
}

} // namespace
