/*
 * Runs the program with its data server on HTTP and HTTPS, lets an installed Prometheus scrape
 * both ports every second, and checks the series Prometheus stored through its query API, then
 * checks the served page with promtool. SetUp writes a self-signed certificate and picks three
 * free ports before each test; Query and Single turn a PromQL expression into a result list or one
 * number. The second test turns metrics off and checks that /metrics gives the home page without
 * item series.
 */
#include "core/UrlContent.h"
#include "exchange/ServerCertificate.h"
#include "support/ChildProcess.h"
#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// A real Prometheus scrapes the program's data server over HTTP and HTTPS every second; the
// test reads what it stored through its HTTP API.
class PrometheusTest : public ::testing::Test
{
protected:
    // The full PEM goes to the program; the part from the first certificate marker onward becomes
    // the file Prometheus checks the server's certificate against.
    void SetUp() override
    {
        QString error;
        const QByteArray pem = GenerateSelfSignedPem("localhost", error);
        ASSERT_FALSE(pem.isEmpty()) << error.toStdString();
        WriteFileBytes(dir.filePath("server.pem"), pem);
        WriteFileBytes(dir.filePath("server.crt"), pem.mid(pem.indexOf("-----BEGIN CERTIFICATE-----")));
        // Three ports: the program's HTTP port, its HTTPS port and Prometheus's own web port,
        // which Query uses.
        port = UnusedLocalPort();
        sslPort = UnusedLocalPort();
        webPort = UnusedLocalPort();
    }

    // One instant query; its result list (empty when the query failed).
    QJsonArray Query(const QString &promql) const
    {
        // The expression is percent-encoded to sit in the URL; a failed request or an answer
        // without data.result gives an empty array.
        QString body;
        const QString url = QStringLiteral("http://127.0.0.1:%1/api/v1/query?query=%2")
                                .arg(webPort)
                                .arg(QString::fromLatin1(QUrl::toPercentEncoding(promql)));
        if (!GetUrlContent(url, body, 3000))
            return {};
        return QJsonDocument::fromJson(body.toUtf8()).object().value("data").toObject().value("result").toArray();
    }
    // The value of a query's only series, or NaN when there is not exactly one.
    double Single(const QString &promql) const
    {
        // An instant-query value is [timestamp, "number"], so element 1 is read as a string and
        // converted. NaN compares false with everything, so any check on a missing or doubled
        // series fails.
        const QJsonArray r = Query(promql);
        if (r.size() != 1)
            return std::nan("");
        return r[0].toObject().value("value").toArray().at(1).toString().toDouble();
    }

    QTemporaryDir dir;
    int port = 0, sslPort = 0, webPort = 0;
};

TEST_F(PrometheusTest, ScrapesTheItemsAndAlarms)
{
    // The arg calls fill in the HTTP port, the HTTPS port and the PEM path. The four items are
    // what orvane_items_loaded must count, and the alarmed item's first alarm line is expected
    // active and its second inactive.
    const QString ini = QStringLiteral(
        "[options]\nserver=1\nserver-ip=127.0.0.1\nserver-port=%1\nserver-ssl-port=%2\nserver-ssl-certificate=%3\n"
        "[items]\n"
        "CPU=interval:1\n"
        "MEMORY=interval:1\n"
        "TEXT=text:Team \"blue\" west,id:note\n"
        "CPU=id:alarmed,interval:1,alarms:(%1 ge 0 0000ff)(%1 lt 0 00ff00)\n");
    WriteFileBytes(dir.filePath("p.ini"), ini.arg(port).arg(sslPort).arg(dir.filePath("server.pem")).toUtf8());
    TProgramRun program(dir.path(), {QStringLiteral("-ini=p.ini")});
    ASSERT_TRUE(program.Started());
    // Waiting reads the program's refreshes, so that its output never fills the pipe.
    const auto wait = [&](int ms) { program.WaitForBlock([](const QStringList &) { return false; }, ms); };

    // Two jobs: "orvane" over plain HTTP and "orvane-tls" over HTTPS, whose server_name localhost
    // matches the name the certificate was made for.
    WriteFileBytes(dir.filePath("prometheus.yml"),
                   QStringLiteral("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                                  "scrape_configs:\n"
                                  "  - job_name: orvane\n    static_configs:\n      - targets: ['127.0.0.1:%1']\n"
                                  "  - job_name: orvane-tls\n    scheme: https\n"
                                  "    tls_config:\n      ca_file: %3\n      server_name: localhost\n"
                                  "    static_configs:\n      - targets: ['127.0.0.1:%2']\n")
                       .arg(port)
                       .arg(sslPort)
                       .arg(dir.filePath("server.crt"))
                       .toUtf8());
    TChildProcess prometheus;
    ASSERT_TRUE(prometheus.Start(QStringLiteral("prometheus"),
                                 {QStringLiteral("--config.file=") + dir.filePath("prometheus.yml"),
                                  QStringLiteral("--storage.tsdb.path=") + dir.filePath("data"),
                                  QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(webPort)}))
        << "prometheus (Debian package prometheus) is not installed";

    // Two scrapes of each port, and a CPU figure (it needs a moment of measuring first).
    const QString cpu = QStringLiteral(R"(orvane_item_value{job="orvane",uid="cpu",value="cpu"})");
    QElapsedTimer t;
    t.start();
    bool ready = false;
    // Polls for up to a minute, draining the program's output 500 ms at a time, until each job has
    // at least two up samples in the last minute, the CPU series exists and the first alarm line
    // reads active.
    while (!ready && t.elapsed() < 60000) {
        wait(500);
        ready = Single(QStringLiteral(R"(count_over_time(up{job="orvane"}[1m]))")) >= 2 &&
                Single(QStringLiteral(R"(count_over_time(up{job="orvane-tls"}[1m]))")) >= 2 && Query(cpu).size() == 1 &&
                Single(QStringLiteral(R"(orvane_alarm_active{job="orvane",uid="alarmed",line="1"})")) == 1;
    }
    ASSERT_TRUE(ready) << "Prometheus did not scrape the program in time";

    const double usage = Single(cpu);
    EXPECT_GE(usage, 0.0);
    EXPECT_LE(usage, 100.0);
    EXPECT_EQ(Single(QStringLiteral(R"(up{job="orvane"})")), 1.0);
    EXPECT_EQ(Single(QStringLiteral(R"(up{job="orvane-tls"})")), 1.0);
    EXPECT_EQ(Single(QStringLiteral(R"(orvane_alarm_active{job="orvane",uid="alarmed",line="2"})")), 0.0);
    EXPECT_GT(Single(QStringLiteral(R"(orvane_item_value{job="orvane",uid="memory",row="1",value="phystotalbytes"})")), 0.0);
    // Read through the TLS job, so the HTTPS scrape carries the same item series as the HTTP one.
    EXPECT_EQ(Single(QStringLiteral(R"(orvane_item_error{job="orvane-tls",uid="cpu"})")), 0.0);
    EXPECT_EQ(Single(QStringLiteral(R"(orvane_items_loaded{job="orvane"})")), 4.0);
    EXPECT_GT(Single(QStringLiteral(R"(process_resident_memory_bytes{job="orvane"})")), 0.0);
    EXPECT_GE(Single(QStringLiteral(R"(orvane_collector_pass_seconds_count{job="orvane"})")), 1.0);
    // A text value arrives as a label, quotes and all.
    const QJsonArray note = Query(QStringLiteral(R"(orvane_item_info{job="orvane",uid="note"})"));
    ASSERT_EQ(note.size(), 1);
    EXPECT_EQ(note[0].toObject().value("metric").toObject().value("text").toString(), QStringLiteral("Team \"blue\" west"));

    // The page the program serves passes Prometheus's own check.
    QString page;
    // The page is fetched directly and given to "promtool check metrics" on its standard input;
    // exit code 0 means the format was accepted.
    ASSERT_TRUE(GetUrlContent(QStringLiteral("http://127.0.0.1:%1/metrics").arg(port), page, 3000));
    QProcess promtool;
    promtool.start(QStringLiteral("promtool"), {QStringLiteral("check"), QStringLiteral("metrics")});
    ASSERT_TRUE(promtool.waitForStarted(10000));
    promtool.write(page.toUtf8());
    promtool.closeWriteChannel();
    ASSERT_TRUE(promtool.waitForFinished(30000));
    EXPECT_EQ(promtool.exitCode(), 0) << promtool.readAll().toStdString() << promtool.readAllStandardError().toStdString();

    // Prometheus is stopped before the program so that it stops scraping the data server first.
    prometheus.Terminate();
    EXPECT_TRUE(prometheus.WaitForFinished(15000));
    EXPECT_EQ(program.Stop(), 0);
}

TEST_F(PrometheusTest, MetricsOffLeavesTheHomePage)
{
    const QString ini = QStringLiteral("[options]\nserver-ip=127.0.0.1\nserver-port=%1\nserver-ssl-port=%2\n"
                                       "server-ssl-certificate=%3\nmetrics=0\n[items]\nCPU=interval:1\n");
    WriteFileBytes(dir.filePath("off.ini"), ini.arg(port).arg(sslPort).arg(dir.filePath("server.pem")).toUtf8());
    TProgramRun program(dir.path(), {QStringLiteral("-ini=off.ini")});
    ASSERT_TRUE(program.Started());
    QString body;
    QElapsedTimer t;
    t.start();
    // Retries for up to ten seconds, draining the program's output every 100 ms, until the data
    // server answers on /metrics.
    while (!GetUrlContent(QStringLiteral("http://127.0.0.1:%1/metrics").arg(port), body, 1000) && t.elapsed() < 10000)
        program.WaitForBlock([](const QStringList &) { return false; }, 100);
    EXPECT_TRUE(body.contains("Orvane Remote Server")) << body.toStdString();
    EXPECT_FALSE(body.contains("orvane_item_value"));
    EXPECT_EQ(program.Stop(), 0);
}

} // namespace
