#include "core/OptionStore.h"
#include "engine/AlarmMail.h"
#include "engine/Alarms.h"
#include "engine/Processing.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

namespace {

// A real SMTP server (Python's aiosmtpd) on 127.0.0.1 in one of three modes.
class SmtpServer
{
public:
    // The server script gets mode, port and output directory, plus certificate and key for the TLS
    // modes. The server counts as ready only once its output shows "ready" within 15 seconds.
    SmtpServer(const QString &mode, const QString &dir, const QString &cert, const QString &key)
        : m_port(UnusedLocalPort()), m_dir(dir)
    {
        QStringList args{FixturePath(QStringLiteral("../tools/smtp_server.py")), mode, QString::number(m_port), dir};
        if (!cert.isEmpty())
            args << cert << key;
        m_ready = m_proc.Start(QStringLiteral("/usr/bin/python3"), args, TChildProcess::TOutput::CaptureAndShowErrors) &&
                  m_proc.ReadOutput(15000, [](const QByteArray &out) { return out.contains("ready"); }).contains("ready");
    }
    // Asks the server to stop, and kills it if it has not finished within 3 seconds.
    ~SmtpServer()
    {
        m_proc.Terminate();
        if (!m_proc.WaitForFinished(3000))
            m_proc.Kill();
    }
    bool ready() const { return m_ready; }
    int port() const { return m_port; }
    // Polls every 50 ms for the first stored message until it appears non-empty or ms elapse. It
    // returns an empty array on timeout, which the tests read as "nothing delivered".
    QByteArray waitForMessage(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            const QByteArray m = ReadFileBytes(m_dir + QStringLiteral("/msg-1.eml"));
            if (!m.isEmpty())
                return m;
            QThread::msleep(50);
        }
        return QByteArray();
    }

private:
    int m_port;
    QString m_dir;
    TChildProcess m_proc;
    bool m_ready = false;
};

class AlarmMailTest : public ::testing::TestWithParam<const char *>
{
protected:
    // Runs once for the suite. The certificate and key go into a temporary directory that every
    // test reads and TearDownTestSuite deletes.
    static void SetUpTestSuite()
    {
        certDir = new QTemporaryDir;
        // A certificate for 127.0.0.1 that the client is told to trust.
        TChildProcess openssl;
        if (openssl.Start(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                           QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                           QStringLiteral("-keyout"), certDir->filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
                           certDir->filePath(QStringLiteral("cert.pem"))},
                          TChildProcess::TOutput::Inherit))
            openssl.WaitForFinished(60000);
    }
    static void TearDownTestSuite() { delete certDir; }
    static QTemporaryDir *certDir;
};
QTemporaryDir *AlarmMailTest::certDir = nullptr;

TEST_P(AlarmMailTest, MessageArrivesIntact)
{
    const QString mode = QString::fromLatin1(GetParam());
    QTemporaryDir out;
    // Every mode but "plain" uses TLS, so only those get the certificate and key.
    const bool tls = mode != QLatin1String("plain");
    SmtpServer server(mode, out.path(), tls ? certDir->filePath(QStringLiteral("cert.pem")) : QString(),
                      tls ? certDir->filePath(QStringLiteral("key.pem")) : QString());
    ASSERT_TRUE(server.ready());

    TConfigItem item;
    item.uid = QStringLiteral("cpu1");
    item.RawData.Titles = {QStringLiteral("load")};
    item.RawData.RawValues = {TVarArray{Variant(qint32(93))}};
    SetOption(item, QStringLiteral("smtp-host"), Variant(QStringLiteral("127.0.0.1")));
    SetOption(item, QStringLiteral("smtp-port"), Variant(QString::number(server.port())));
    SetOption(item, QStringLiteral("smtp-to"), Variant(QStringLiteral("ops@example.test")));
    SetOption(item, QStringLiteral("smtp-from"), Variant(QStringLiteral("orvane@example.test")));
    SetOption(item, QStringLiteral("smtp-password"), Variant(QStringLiteral("secret")));
    // The subject carries a CR LF followed by a Bcc line, to check it cannot add a header.
    SetOption(item, QStringLiteral("smtp-subject"), Variant(QStringLiteral("Alarm %item-id%: %load%\r\nBcc: evil@example.test")));
    SetOption(item, QStringLiteral("smtp-text"), Variant(QStringLiteral("<b>%alarm-text%</b> load %1")));
    SetOption(item, QStringLiteral("smtp-ca-file"), Variant(certDir->filePath(QStringLiteral("cert.pem"))));

    TMailMessage mail;
    ASSERT_TRUE(BuildAlarmMail(item, QStringLiteral("Cpu"), QStringLiteral("93%"), mail));
    // Port numbers other than 465 build a message without implicit TLS. The implicit-mode run
    // switches it on by hand.
    EXPECT_FALSE(mail.ImplicitTls); // only port 465 starts with TLS
    mail.ImplicitTls = mode == QLatin1String("implicit");
    QString error;
    ASSERT_TRUE(DeliverMail(mail, &error)) << error.toStdString();

    const QByteArray msg = server.waitForMessage(5000);
    ASSERT_FALSE(msg.isEmpty());
    // The server records the envelope sender, the recipient and whether a login happened as X-
    // headers, checked here.
    EXPECT_TRUE(msg.contains("X-Mail-From: orvane@example.test")) << msg.constData();
    EXPECT_TRUE(msg.contains("X-Rcpt-To: ops@example.test"));
    EXPECT_TRUE(msg.contains("X-Auth: True"));
    // The CR and LF each became a space, so the Bcc text stays inside the Subject header.
    // %item-id% took the uid and %load% the value titled "load".
    EXPECT_TRUE(msg.contains("Subject: Alarm cpu1: 93  Bcc: evil@example.test\r\n")) << msg.constData();
    EXPECT_FALSE(msg.contains("\r\nBcc:"));
    EXPECT_TRUE(msg.contains("Content-Type: text/html; charset=us-ascii"));
    // %alarm-text% became the description and shown value, and %1 the first raw value.
    EXPECT_TRUE(msg.contains("<b>Cpu : 93%</b> load 93"));
}

// Every mode this suite runs a message through: STARTTLS on a plain port, and TLS from the start.
INSTANTIATE_TEST_SUITE_P(Modes, AlarmMailTest, ::testing::Values("starttls", "implicit"));

// Servers the password must never reach in the clear, and servers that take mail without a
// login: nothing is sent to either, and the reason is reported.
TEST_F(AlarmMailTest, RefusesPlainTextAndMissingLogin)
{
    // "plain" offers no TLS; "noauth" has TLS but no login. DeliverMail must fail with a reason in
    // both, and the server must store nothing within a second.
    for (const char *mode : {"plain", "noauth"}) {
        SCOPED_TRACE(mode);
        QTemporaryDir out;
        const bool tls = QLatin1String(mode) != QLatin1String("plain");
        SmtpServer server(QString::fromLatin1(mode), out.path(), tls ? certDir->filePath(QStringLiteral("cert.pem")) : QString(),
                          tls ? certDir->filePath(QStringLiteral("key.pem")) : QString());
        ASSERT_TRUE(server.ready());
        TMailMessage mail;
        mail.Host = QStringLiteral("127.0.0.1");
        mail.Port = server.port();
        mail.From = QStringLiteral("orvane@example.test");
        mail.Password = QStringLiteral("secret");
        mail.To = QStringLiteral("ops@example.test");
        mail.Subject = QStringLiteral("s");
        mail.Body = QStringLiteral("b");
        mail.CaFile = certDir->filePath(QStringLiteral("cert.pem"));
        QString error;
        EXPECT_FALSE(DeliverMail(mail, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(server.waitForMessage(1000).isEmpty());
    }
}

// The whole road: a value over its limit raises the alarm during processing, and the mail
// worker delivers the message.
TEST_F(AlarmMailTest, AlarmDuringProcessingIsMailed)
{
    QTemporaryDir out;
    SmtpServer server(QStringLiteral("starttls"), out.path(), certDir->filePath(QStringLiteral("cert.pem")),
                      certDir->filePath(QStringLiteral("key.pem")));
    ASSERT_TRUE(server.ready());
    TConfigItem item;
    item.ID = QStringLiteral("CPU");
    item.uid = QStringLiteral("cpu");
    item.Desc = QStringLiteral("Cpu");
    item.Display = QStringLiteral("%1%");
    item.RawData.Titles = {QStringLiteral("load")};
    item.RawData.RawValues = {TVarArray{Variant(qint32(97))}};
    // The alarm fires when %1 is at least 90; the value 97 meets it.
    ParseAlarms(item, QStringLiteral("(%1 ge 90 0000ff)"));
    const QList<QPair<const char *, QString>> options{
        {"smtp-host", QStringLiteral("127.0.0.1")}, {"smtp-port", QString::number(server.port())},
        {"smtp-to", QStringLiteral("ops@example.test")}, {"smtp-from", QStringLiteral("orvane@example.test")},
        {"smtp-password", QStringLiteral("secret")}, {"smtp-subject", QStringLiteral("Alarm on %item-id%")},
        {"smtp-ca-file", certDir->filePath(QStringLiteral("cert.pem"))}};
    for (const auto &[k, v] : options)
        SetOption(item, QString::fromLatin1(k), Variant(v));
    ASSERT_TRUE(ProcessData(item));
    // Mail is sent by a worker, so the test waits up to 10 seconds for its queue to empty before
    // looking for the message.
    FlushMailQueue(10000);
    const QByteArray msg = server.waitForMessage(5000);
    ASSERT_FALSE(msg.isEmpty());
    EXPECT_TRUE(msg.contains("Subject: Alarm on cpu\r\n")) << msg.constData();
    // Without smtp-text the body is "%1", so it is just the value 97 after the header block's
    // blank line.
    EXPECT_TRUE(msg.contains("\r\n\r\n97\r\n")) << msg.constData(); // the default body "%1"
}

TEST(AlarmMail, Port465MeansImplicitTls)
{
    TConfigItem item;
    // Only the four required settings plus port 465, the least BuildAlarmMail accepts.
    for (const char *k : {"smtp-host", "smtp-to", "smtp-from", "smtp-password"})
        SetOption(item, QString::fromLatin1(k), Variant(QStringLiteral("x")));
    SetOption(item, QStringLiteral("smtp-port"), Variant(QStringLiteral("465")));
    TMailMessage mail;
    ASSERT_TRUE(BuildAlarmMail(item, QStringLiteral("a"), QString(), mail));
    EXPECT_TRUE(mail.ImplicitTls);
}

TEST(AlarmMail, IncompleteSettingsSendNothing)
{
    TConfigItem item;
    SetOption(item, QStringLiteral("smtp-host"), Variant(QStringLiteral("127.0.0.1")));
    SetOption(item, QStringLiteral("smtp-port"), Variant(QStringLiteral("25")));
    SetOption(item, QStringLiteral("smtp-to"), Variant(QStringLiteral("a@b")));
    SetOption(item, QStringLiteral("smtp-from"), Variant(QStringLiteral("c@d")));
    TMailMessage mail;
    // Missing password: nothing is built.
    EXPECT_FALSE(BuildAlarmMail(item, QStringLiteral("x"), QString(), mail)); // no password
    SetOption(item, QStringLiteral("smtp-password"), Variant(QStringLiteral("p")));
    SetOption(item, QStringLiteral("smtp-port"), Variant(QStringLiteral("abc")));
    // A port that does not parse as a number also builds nothing.
    EXPECT_FALSE(BuildAlarmMail(item, QStringLiteral("x"), QString(), mail)); // port not a number
}

TEST(AlarmMail, RefusedServerIsAnErrorNotAHang)
{
    // UnusedLocalPort gives a port with no listener, so the connection is refused. DeliverMail
    // must return false with an error rather than wait.
    TMailMessage mail{QStringLiteral("127.0.0.1"), UnusedLocalPort(), false, QStringLiteral("a@b"), QStringLiteral("p"),
                      QStringLiteral("c@d"), QStringLiteral("s"), QStringLiteral("b"), QString(), QString()};
    mail.ImplicitTls = false;
    QString error;
    EXPECT_FALSE(DeliverMail(mail, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
