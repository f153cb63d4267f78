/*
 * Integration tests of the exchange between two running instances and of a headless export. The
 * fixture generates a self-signed certificate, picks two local ports and a random suffix for ids,
 * so that ids and the shared-memory names built from them stay apart from other runs. A server
 * instance publishes its items over HTTP, HTTPS and shared memory, and a client instance shows
 * them through ORV and COLLECTOR items, while direct HTTP requests check escaping, lookups that
 * ignore case and malformed requests. The export test runs the program with -console and a
 * template, then checks the written document, the CSV files and the data dumps.
 */
#include "core/UrlContent.h"
#include "exchange/ServerCertificate.h"
#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <QXmlStreamReader>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool Shows(const QStringList &block, const QString &label, const QString &value)
{
    return BlockValue(block, label) == value;
}

// Two instances: one serves its items over HTTP, HTTPS and shared memory, the other shows them.
class ExchangeTest : public ::testing::Test
{
protected:
    // The server gets the whole PEM text; the client gets only the part from the certificate's
    // BEGIN marker on, to trust as the peer.
    void SetUp() override
    {
        // The first eight hex characters of a fresh UUID.
        suffix = QUuid::createUuid().toString(QUuid::Id128).left(8);
        QString error;
        const QByteArray pem = GenerateSelfSignedPem("localhost", error);
        ASSERT_FALSE(pem.isEmpty()) << error.toStdString();
        pemFile = serverDir.filePath("server.pem");
        WriteFileBytes(pemFile, pem);
        certFile = clientDir.filePath("peer.crt");
        WriteFileBytes(certFile, pem.mid(pem.indexOf("-----BEGIN CERTIFICATE-----")));
        port = UnusedLocalPort();
        sslPort = UnusedLocalPort();
    }
    // The configuration text with the test's ports, files and id suffix filled in.
    QByteArray Fill(QString text) const
    {
        // Replaces the placeholders in the by-value copy; {S} ends up inside ids such as
        // company{S}.
        return text.replace("{PORT}", QString::number(port))
            .replace("{SSL}", QString::number(sslPort))
            .replace("{PEM}", pemFile)
            .replace("{CRT}", certFile)
            .replace("{S}", suffix)
            .replace("{DIR}", serverDir.path())
            .toUtf8();
    }
    QString Id(const char *stem) const { return QString::fromLatin1(stem) + suffix; }
    QString Url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path); }

    void WriteServerConfig()
    {
        // The values hold an ampersand and angle brackets and an expression, so the tests can tell
        // escaped transport from what a client shows; MixedCase{S} is later requested in other
        // cases.
        WriteFileBytes(serverDir.filePath("a.ini"),
                       Fill("[options]\nserver=1\nserver-ip=127.0.0.1\nserver-port={PORT}\nserver-ssl-port={SSL}\n"
                            "server-ssl-certificate={PEM}\nshare-data=1\n[items]\n"
                            "SET=key:a,value:AT&T <x>,text:Company,hidden:0,id:company{S},display:%2\n"
                            "SET=key:b,value:{{6*7}},text:Answer,hidden:0,id:MixedCase{S},display:%2 units\n"));
    }

    QTemporaryDir serverDir, clientDir;
    QString suffix, pemFile, certFile;
    int port = 0, sslPort = 0;
};

TEST_F(ExchangeTest, SecondInstanceShowsTheFirstOnesItems)
{
    WriteServerConfig();
    TProgramRun server(serverDir.path(), {QStringLiteral("-ini=a.ini")});
    ASSERT_TRUE(server.WaitForBlock([](const QStringList &b) { return Shows(b, "Answer", "42 units"); }, 10000))
        << server.LastBlock().join('\n').toStdString();
    QString body;
    // Up to 50 tries, 100 ms apart, until the HTTP endpoint answers.
    for (int i = 0; i < 50 && !GetUrlContent(Url("/data?id=" + Id("company")), body, 1000); ++i)
        QThread::msleep(100);
    // The body is XML, so the ampersand and the angle brackets arrive as entities.
    ASSERT_TRUE(body.contains("AT&amp;T &lt;x&gt;")) << body.toStdString();

    // Company and Answer appear under the server's texts, while Own sets its own text and display;
    // source-id in lower case still finds MixedCase{S}. Untrusted uses HTTPS without
    // trust-certificate and Nothing asks for an id the server lacks, so both show <n/a>. COLLECTOR
    // reads company{S} by name, with no host.
    WriteFileBytes(clientDir.filePath("b.ini"),
                   Fill("[options]\n[items]\n"
                        "ORV=host:127.0.0.1:{PORT},id:company{S}\n"
                        "ORV=host:http://127.0.0.1:{PORT}/,source-id:mixedcase{S},id:own,text:Own,display:%2 raw\n"
                        "ORV=host:https://127.0.0.1:{SSL},source-id:mixedcase{S},id:secure,trust-certificate:{CRT}\n"
                        "ORV=host:https://127.0.0.1:{SSL},source-id:company{S},id:untrusted,text:Untrusted\n"
                        "ORV=host:127.0.0.1:{PORT},id:nothing{S},text:Nothing\n"
                        "COLLECTOR=name:company{S},text:Local,display:%2\n"));
    TProgramRun client(clientDir.path(), {QStringLiteral("-ini=b.ini")});
    const auto all = [](const QStringList &b) {
        return Shows(b, "Company", "AT&T <x>") && Shows(b, "Own", "42 raw") && Shows(b, "Answer", "42 units") &&
               Shows(b, "Local", "AT&T <x>") && Shows(b, "Untrusted", "<n/a>") && Shows(b, "Nothing", "<n/a>");
    };
    EXPECT_TRUE(client.WaitForBlock(all, 15000)) << client.LastBlock().join('\n').toStdString();

    // The server stays healthy after clients that misbehave.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    // A 20000-character id still gets a reply, so GetUrlContent succeeds.
    EXPECT_TRUE(GetUrlContent(Url("/data?id=" + QString(20000, 'x')), body, 3000)); // answered with an error status
    // A broken percent escape and an id without a value get a reply with an empty body.
    EXPECT_TRUE(GetUrlContent(Url("/data?%zz&id"), body, 3000));
    EXPECT_TRUE(body.isEmpty());
    // Path and id in upper case still find the item.
    ASSERT_TRUE(GetUrlContent(Url("/DATA?id=" + Id("MIXEDCASE")), body, 3000));
    EXPECT_TRUE(body.contains(">42</data>"));
    ::close(silent);

    EXPECT_EQ(client.Stop(), 0);
    EXPECT_EQ(server.Stop(), 0);
    // The shared block went with the instance that published it.
    const QByteArray shm = "/dev/shm/orvane." + QByteArray::number(::geteuid()) + "." + Id("company").toLower().toUtf8();
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(shm)));
}

TEST_F(ExchangeTest, HeadlessExportWritesTheTemplateDocument)
{
    // The same run writes the per-item CSV file and a data dump.
    WriteFileBytes(serverDir.filePath("t.ini"),
                   Fill("[items]\n"
                        "SET=key:a,value:AT&T <x>,text:Company,hidden:0,display:%2,id:company,csv:{DIR}/item.csv\n"
                        "SET=key:b,value:R&&D,text:Dept,hidden:0,display:%2,id:dept,csv:{DIR}/typed.csv,csvdatatype:1\n"
                        "DATADUMP=dir:{DIR}/dumps,hidden:1\n"));
    const QString tpl = serverDir.filePath("report.xml");
    // The orv-items section repeats for each item shown, with orv-text and orv-display replaced
    // and escaped for XML.
    WriteFileBytes(tpl, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<r>\n<orv-items><l t=\"<orv-text>\"><orv-display></l>\n</orv-items></r>\n");
    QProcess p;
    p.setWorkingDirectory(serverDir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("XDG_CONFIG_HOME", serverDir.filePath("xdg"));
    p.setProcessEnvironment(env);
    // -export prints the path of the written document on standard output, which the checks below
    // read.
    p.start(TProgramRun::Binary(), {"-console", "-ini=t.ini", "-export=" + tpl});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    ASSERT_TRUE(out.endsWith(".xml")) << out.toStdString();
    const QByteArray doc = ReadFileBytes(out);
    QFile::remove(out);
    EXPECT_EQ(doc, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<r>\n"
                   "<l t=\"Company\">AT&amp;T &lt;x&gt;</l>\n"
                   "<l t=\"Dept\">R&amp;D</l>\n"
                   "</r>\n");
    QXmlStreamReader r(doc);
    while (!r.atEnd())
        r.readNext();
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();

    // Rows end with CRLF; without csvdatatype the row holds the time and the displayed value only.
    const QRegularExpression display("^\"Time Collected\",\"key\",\"value\"\r\n\"[^\"]+\",\"AT&T <x>\"\r\n$");
    EXPECT_TRUE(display.match(QString::fromUtf8(ReadFileBytes(serverDir.filePath("item.csv")))).hasMatch())
        << ReadFileBytes(serverDir.filePath("item.csv")).toStdString();
    // With csvdatatype:1 the row adds the key and keeps the value R&&D doubled, while the export's
    // display shows a single ampersand.
    const QRegularExpression typed("^\"Time Collected\",\"key\",\"value\"\r\n\"[^\"]+\",\"b\",\"R&&D\"\r\n$");
    EXPECT_TRUE(typed.match(QString::fromUtf8(ReadFileBytes(serverDir.filePath("typed.csv")))).hasMatch())
        << ReadFileBytes(serverDir.filePath("typed.csv")).toStdString();
    const QStringList dumps = QDir(serverDir.filePath("dumps")).entryList(QDir::Files, QDir::Name);
    // Two dump files, sorted by name, one for each item with an id, named starting with that id.
    ASSERT_EQ(dumps.size(), 2) << dumps.join(' ').toStdString();
    EXPECT_TRUE(dumps[0].startsWith("company_") && dumps[1].startsWith("dept_")) << dumps.join(' ').toStdString();
}

} // namespace
