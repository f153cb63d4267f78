#include "core/UrlContent.h"
#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

QByteArray Config(int port, int sslPort, const char *generation)
{
    QString text = QStringLiteral(
        "[options]\nserver=1\nserver-ip=127.0.0.1\nserver-port={PORT}\nserver-ssl-port={SSL}\nshare-data=1\ninimonitortime=1\n[items]\n"
        "TOPPROCESSCPU=id:topcpu,thread:1,interval:1,maxrows:3,text:TopCpu,display:%1\n"
        "TOPPROCESSMEM=id:topmem,thread:1,interval:1,maxrows:3,text:TopMem,display:%1\n"
        "TOPPROCESSPF=id:toppf,thread:1,interval:1,maxrows:3,text:TopPf,display:%1\n"
        "PROCESSCOUNT=id:procs,thread:1,interval:1,text:Procs,display:%total_processes%\n"
        "PROCESSMEM=id:own,thread:1,interval:1,key:orvane,text:Own,display:%1\n"
        "CPU=id:cpu,thread:1,interval:1,text:Cpu,display:%1[1.0f]\n"
        "HTTPGET=id:self,thread:1,thread-timeout:5,timeout:3000,interval:1,text:Self,"
        "source:http://127.0.0.1:{PORT}/data?id=procs\n"
        "SET=key:gen,value:{GEN},text:Gen,hidden:0,display:%2\n");
    return text.replace(QStringLiteral("{PORT}"), QString::number(port))
        .replace(QStringLiteral("{SSL}"), QString::number(sslPort))
        .replace(QStringLiteral("{GEN}"), QString::fromLatin1(generation))
        .toUtf8();
}

// Every threaded row shows a value of its own (not the executing text, not the no-result text).
bool ThreadedRowsShowValues(const QStringList &block)
{
    for (const char *label : {"TopCpu", "TopMem", "TopPf", "Procs", "Own"}) {
        const QString v = BlockValue(block, QString::fromLatin1(label));
        if (v.isEmpty() || v == QLatin1String("<executing>") || v == QLatin1String("<n/a>"))
            return false;
    }
    // The look-up shows the server's XML document, whose first line is the declaration.
    return BlockValue(block, QStringLiteral("Self")).startsWith(QLatin1String("<?xml"));
}

// All of the program's threads at work at once: threaded process items side by side on the
// shared process table, a threaded look-up of the program's own data server, clients asking
// that server without pause, and a reload of the configuration under all of it. (The
// ThreadSanitizer step of scripts/test runs this against the instrumented program.)
TEST(ThreadsTogether, ThreadedItemsServerRequestsAndAReload)
{
    QTemporaryDir dir;
    const int port = UnusedLocalPort();
    const int sslPort = UnusedLocalPort();
    WriteFileBytes(dir.filePath(QStringLiteral("t.ini")), Config(port, sslPort, "first"));
    TProgramRun run(dir.path(), {QStringLiteral("-ini=t.ini")});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForBlock(
        [](const QStringList &b) { return ThreadedRowsShowValues(b) && BlockValue(b, QStringLiteral("Gen")) == QLatin1String("first"); },
        20000))
        << run.LastBlock().join('\n').toStdString();

    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::thread client([&] {
        const QString url = QStringLiteral("http://127.0.0.1:%1/data?id=topcpu").arg(port);
        while (!stop) {
            QString body;
            if (GetUrlContent(url, body, 3000) && body.contains(QLatin1String("<raw_values>")))
                ++answered;
        }
    });
    WriteFileBytes(dir.filePath(QStringLiteral("t.ini")), Config(port, sslPort, "second"));
    const bool reloaded = run.WaitForBlock(
        [](const QStringList &b) { return ThreadedRowsShowValues(b) && BlockValue(b, QStringLiteral("Gen")) == QLatin1String("second"); },
        20000);
    stop = true;
    client.join();
    EXPECT_TRUE(reloaded) << run.LastBlock().join('\n').toStdString();
    EXPECT_GT(answered.load(), 0);
    EXPECT_EQ(run.Stop(), 0);
}

} // namespace
