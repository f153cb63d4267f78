#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

// The shared libraries the process has mapped now.
QByteArray Maps(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/maps").arg(pid));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs `-console` on the configuration until `ready` holds (or 15 s pass); returns the maps
// seen then.
QByteArray MapsOnceReady(const QByteArray &config, const std::function<bool(QProcess &)> &ready)
{
    QTemporaryDir dir;
    WriteFileBytes(dir.filePath(QStringLiteral("t.ini")), config);
    QProcess proc;
    proc.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("xdg")));
    proc.setProcessEnvironment(env);
    proc.start(TProgramRun::Binary(), {QStringLiteral("-console"), QStringLiteral("-ini=t.ini")});
    if (!proc.waitForStarted(5000))
        return QByteArray();
    QElapsedTimer t;
    t.start();
    while (!ready(proc) && t.elapsed() < 15000)
        QThread::msleep(20);
    const QByteArray maps = Maps(proc.processId());
    proc.kill();
    proc.waitForFinished(3000);
    return maps;
}

// A program that fetches no URL, sends no mail and serves nothing never maps libcurl, nor the
// TLS, Kerberos, LDAP and SSH libraries behind it, nor OpenSSL; the first transfer loads
// libcurl (the data server's HTTPS port, OpenSSL: see the exchange tests).
TEST(LazyLibraries, NetworkLibrariesAreLoadedByTheirFirstUseOnly)
{
    const QByteArray quiet = MapsOnceReady("[items]\nHOST\nCPU\nTOPPROCESSCPU\n", [](QProcess &p) {
        p.waitForReadyRead(100);
        return p.peek(1 << 20).count('\n') >= 6; // the first refresh printed
    });
    ASSERT_TRUE(quiet.contains("libQt6Core")) << "no maps read";
    EXPECT_FALSE(quiet.contains("libcurl")) << quiet.toStdString();
    EXPECT_FALSE(quiet.contains("libgnutls")) << quiet.toStdString();
    EXPECT_FALSE(quiet.contains("libssl")) << quiet.toStdString();
    EXPECT_FALSE(quiet.contains("libcrypto")) << quiet.toStdString();

    TTestHttpServer server;
    server.route("/v", {200, "Content-Type: text/plain\r\n", "42", 0});
    const QByteArray fetching = MapsOnceReady(
        "[items]\nHTTPGET=source:" + server.url(QStringLiteral("/v")).toUtf8() + "\n",
        [&server](QProcess &p) {
            p.waitForReadyRead(100);
            return server.lastRequest().contains("GET /v");
        });
    EXPECT_TRUE(fetching.contains("libcurl")) << fetching.toStdString();
}

} // namespace
