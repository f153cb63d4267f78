/*
 * Turns a triggered alarm into a mail and sends it over SMTP with libcurl on one background worker
 * thread. SendSmtp builds a TMailMessage from the item's options, which override the global
 * settings, and Enqueue adds it to a bounded queue, starting the detached worker when the first
 * message arrives. The worker takes one message at a time, hands it to DeliverMail and logs any
 * failure. FlushMailQueue waits on the Idle condition until nothing is pending and no delivery is
 * running. DeliverMail sends the message only after the server has accepted the login, which the
 * debug callback detects.
 */
#include "engine/AlarmMail.h"

#include "config/Options.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "engine/Escapes.h"
#include "engine/Expressions.h"
#include "engine/Placeholders.h"
#include "engine/UserVariables.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include "core/CurlLibrary.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// At most 100 messages wait; any further one is dropped with a log entry and is not queued.
constexpr size_t MailQueueLimit = 100;

// Busy is true while the worker delivers a message it has already taken off Pending, so an empty
// Pending alone does not mean everything has been sent. Started makes sure only one worker is
// created.
struct TMailQueue
{
    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Idle;
    std::deque<TMailMessage> Pending;
    bool Busy = false;
    bool Started = false;
};

// Never destroyed: the mail worker is detached and may still wait on it at process exit.
TMailQueue &Queue()
{
    static TMailQueue *q = new TMailQueue;
    return *q;
}

void MailWorker()
{
    TMailQueue &q = Queue();
    for (;;) {
        TMailMessage mail;
        {
            std::unique_lock<std::mutex> lock(q.Mutex);
            // The wait has a predicate, so a notification sent before the worker starts waiting is
            // not lost. Busy is set under the same lock as the pop, so FlushMailQueue can never
            // see an empty queue while a message is in hand.
            q.Wake.wait(lock, [&] { return !q.Pending.empty(); });
            mail = q.Pending.front();
            q.Pending.pop_front();
            q.Busy = true;
        }
        QString error;
        if (!DeliverMail(mail, &error))
            WriteLog(QStringLiteral("SendSmtp"), mail.AlarmText + QStringLiteral(" [e:") + error + QLatin1Char(']'), logError);
        {
            std::lock_guard<std::mutex> lock(q.Mutex);
            q.Busy = false;
        }
        // Notified after the lock is released; FlushMailQueue checks its predicate again under the
        // lock.
        q.Idle.notify_all();
    }
}

void Enqueue(const TMailMessage &mail)
{
    TMailQueue &q = Queue();
    {
        std::lock_guard<std::mutex> lock(q.Mutex);
        // The limit is checked under the lock, so two callers cannot both take the last free
        // place.
        if (q.Pending.size() >= MailQueueLimit) {
            WriteLog(QStringLiteral("SendSmtp"), QStringLiteral("mail queue full, alarm mail dropped"), logError);
            return;
        }
        q.Pending.push_back(mail);
        // The worker is started under the lock, so it is created once, and only when there is a
        // message for it.
        if (!q.Started) {
            q.Started = true;
            std::thread(MailWorker).detach();
        }
    }
    // Notified outside the lock; the worker's predicate still sees the new message if it was not
    // waiting yet.
    q.Wake.notify_one();
}

QString Setting(const TConfigItem &item, const QString &name, const QString &global)
{
    // An option set on the item overrides the global setting even when that option is empty;
    // either value then goes through ReplaceUserVariables.
    const QString v = OptionExists(item, name) ? GetOption(item, name, Variant(QString())).toString() : global;
    return ReplaceUserVariables(v);
}

// Shared by ReadUpload and WatchReplies during a single transfer through the READDATA and
// DEBUGDATA pointers.
struct TUpload
{
    QByteArray Data;
    qsizetype Pos = 0;
    bool LoggedIn = false; // the server answered 235 to our login
    bool Refused = false;  // the message was held back: no login took place
};

// Watches the server's replies for the one that accepts the login.
int WatchReplies(CURL *, curl_infotype type, char *data, size_t size, void *userdata)
{
    // With verbose output on, libcurl passes each incoming server reply line as
    // CURLINFO_HEADER_IN. SMTP code 235 means the authentication succeeded. The debug callback has
    // to return 0.
    if (type == CURLINFO_HEADER_IN && size >= 3 && std::memcmp(data, "235", 3) == 0)
        static_cast<TUpload *>(userdata)->LoggedIn = true;
    return 0;
}

size_t ReadUpload(char *buffer, size_t size, size_t nitems, void *userdata)
{
    auto *u = static_cast<TUpload *>(userdata);
    // The message goes out only after a successful login; without one the transfer stops
    // before any of it is sent.
    if (!u->LoggedIn) {
        u->Refused = true;
        return CURL_READFUNC_ABORT;
    }
    // Copies no more than libcurl's buffer holds; once Pos reaches the end, n is 0, which ends the
    // message.
    const size_t n = std::min(size * nitems, size_t(u->Data.size() - u->Pos));
    memcpy(buffer, u->Data.constData() + u->Pos, n);
    u->Pos += qsizetype(n);
    return n;
}

QByteArray Ascii(const QString &s)
{
    QByteArray out;
    for (QChar c : s)
        out.append(c.unicode() < 128 ? char(c.unicode()) : '?');
    return out;
}

} // namespace

QString SafeHeaderValue(const QString &text)
{
    QString t = text;
    // Each CR and each LF becomes a space of its own, so "a\r\nb" becomes "a  b" with two spaces.
    t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

bool BuildAlarmMail(const TConfigItem &item, const QString &txt, const QString &dis, TMailMessage &mail)
{
    QString alarmText = txt;
    // The separator is added only when both parts are present, so "disk" with an empty dis stays
    // "disk".
    if (!txt.isEmpty() && !dis.isEmpty())
        alarmText += QStringLiteral(" : ");
    alarmText += dis;
    WriteLog(QStringLiteral("SendSmtp"), alarmText, logDebug);

    const auto o = Options();
    mail.Host = Setting(item, QStringLiteral("smtp-host"), o->smtpHost);
    mail.Port = Variant(Setting(item, QStringLiteral("smtp-port"), o->smtpPort)).toInt();
    // Port 465 selects implicit TLS (smtps); any other port uses STARTTLS.
    mail.ImplicitTls = mail.Port == 465;
    mail.To = Setting(item, QStringLiteral("smtp-to"), o->smtpTo);
    mail.From = Setting(item, QStringLiteral("smtp-from"), o->smtpFrom);
    mail.Password = Setting(item, QStringLiteral("smtp-password"), o->smtpPassword);
    mail.CaFile = GetOption(item, QStringLiteral("smtp-ca-file"), Variant(QString())).toString();
    // Without any one of these five settings no mail is built. The subject, body and CA file may
    // be empty.
    if (mail.Host.isEmpty() || mail.Port <= 0 || mail.To.isEmpty() || mail.From.isEmpty() || mail.Password.isEmpty())
        return false;
    QString subject = Setting(item, QStringLiteral("smtp-subject"), o->smtpSubject);
    QString body = Setting(item, QStringLiteral("smtp-text"), o->smtpText);
    // Subject and body are filled in the same order: the item id and alarm text, then each data
    // row's values in turn, and finally escapes and expressions.
    for (QString *s : {&subject, &body}) {
        s->replace(QStringLiteral("%item-id%"), item.uid, Qt::CaseInsensitive);
        s->replace(QStringLiteral("%alarm-text%"), alarmText, Qt::CaseInsensitive);
        for (const TVarArray &r : item.RawData.RawValues) {
            TVarArray row = r;
            *s = WmiReplaceValues(*s, item, row, QString(), QString());
            *s = ReplaceValues(*s, row, QString(), QString());
        }
        *s = EvaluateExpressions(ExpandEscapes(*s));
    }
    mail.AlarmText = alarmText;
    mail.Subject = subject;
    mail.Body = body;
    return true;
}

void SendSmtp(const TConfigItem &item, const QString &txt, const QString &dis)
{
    try {
        TMailMessage mail;
        if (BuildAlarmMail(item, txt, dis, mail))
            Enqueue(mail);
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("SendSmtp"), txt + QStringLiteral(" : ") + dis, e, logError);
    }
}

bool DeliverMail(const TMailMessage &mail, QString *error)
{
    QString why;
    const TCurlLibrary *lib = CurlLibrary(&why);
    if (!lib) {
        if (error)
            *error = why;
        return false;
    }
    const TCurlHandle curl(*lib);
    if (!curl) {
        if (error)
            *error = QStringLiteral("cannot start the mail client");
        return false;
    }
    CURL *c = curl.get();
    const bool implicitTls = mail.ImplicitTls;
    // The path of the URL is the name the client greets with.
    const QByteArray url = QStringLiteral("%1://%2:%3/ORV")
                               .arg(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"), mail.Host)
                               .arg(mail.Port)
                               .toUtf8();
    const QByteArray from = Ascii(SafeHeaderValue(mail.From));
    const QByteArray to = Ascii(SafeHeaderValue(mail.To));
    const QByteArray password = mail.Password.toUtf8();
    const QByteArray caFile = mail.CaFile.toLocal8Bit();
    const QByteArray mailFrom = "<" + from + ">";
    const QByteArray rcpt = "<" + to + ">";

    TUpload upload;
    // The C locale gives English day and month names; "t" appends the time zone abbreviation.
    const QString date = QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss t"));
    // CRLF ends each header and a blank line comes before the body. The body also goes through
    // SafeHeaderValue, so it is sent as a single line.
    upload.Data = "Date: " + Ascii(date) + "\r\n" + "From: " + from + "\r\n" + "To: " + to + "\r\n" +
                  "Subject: " + Ascii(SafeHeaderValue(mail.Subject)) + "\r\n" + "MIME-Version: 1.0\r\n" +
                  "Content-Type: text/html; charset=us-ascii\r\n" + "\r\n" + Ascii(SafeHeaderValue(mail.Body)) + "\r\n";

    // The recipient list must outlive easy_perform; it is freed right after it.
    curl_slist *recipients = lib->slist_append(nullptr, rcpt.constData());
    // Zeroed first, so an empty buffer after a failure means libcurl wrote no detail and the
    // generic text is used.
    char errbuf[CURL_ERROR_SIZE] = {0};
    lib->easy_setopt(c, CURLOPT_URL, url.constData());
    lib->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // 5 s to connect and 60 s for the whole exchange.
    lib->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    lib->easy_setopt(c, CURLOPT_TIMEOUT_MS, 60000L);
    // Either TLS from the start or STARTTLS; a server that offers neither gets no password.
    lib->easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    // TLS 1.2 or newer, with the certificate chain and the host name both verified.
    lib->easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    lib->easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    lib->easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        lib->easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    // The sender address is also the login name.
    lib->easy_setopt(c, CURLOPT_USERNAME, from.constData());
    lib->easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    lib->easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.constData());
    lib->easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
    lib->easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
    lib->easy_setopt(c, CURLOPT_READDATA, &upload);
    lib->easy_setopt(c, CURLOPT_UPLOAD, 1L);
    lib->easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    lib->easy_setopt(c, CURLOPT_DEBUGFUNCTION, WatchReplies);
    lib->easy_setopt(c, CURLOPT_DEBUGDATA, &upload);
    lib->easy_setopt(c, CURLOPT_VERBOSE, 1L); // feeds WatchReplies; nothing is printed
    const CURLcode rc = lib->easy_perform(c);
    lib->slist_free_all(recipients);
    // Refused is checked before rc: stopping in the read callback makes libcurl report a generic
    // abort, which would hide the real reason.
    if (upload.Refused) {
        if (error)
            *error = QStringLiteral("the server did not accept a login; message not sent");
        return false;
    }
    if (rc != CURLE_OK) {
        // libcurl's detailed message is preferred over the generic text for the code.
        if (error)
            *error = QString::fromUtf8(errbuf[0] ? errbuf : lib->easy_strerror(rc));
        return false;
    }
    return true;
}

void FlushMailQueue(int timeoutMs)
{
    TMailQueue &q = Queue();
    std::unique_lock<std::mutex> lock(q.Mutex);
    // Returns when the predicate holds or the timeout runs out, without telling which. A timeout
    // of 0 checks once and does not wait.
    q.Idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return q.Pending.empty() && !q.Busy; });
}
