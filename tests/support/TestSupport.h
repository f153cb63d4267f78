#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <map>
#include <thread>

// Folder of the test fixtures (tests/fixtures).
QString FixturePath(const QString &relative = QString());
// Reads a whole file; empty when it cannot be read.
QByteArray ReadFileBytes(const QString &path);
void WriteFileBytes(const QString &path, const QByteArray &data);
// Decodes UTF-16LE bytes.
QString FromUtf16Le(const QByteArray &bytes);

// A small HTTP/1.1 server on 127.0.0.1 for client tests. Each route answers with a fixed
// status, headers and body; unknown paths answer 404. Runs on its own thread until destroyed.
class TTestHttpServer
{
public:
    struct Reply
    {
        int status = 200;
        QByteArray headers; // extra header lines, each ending in "\r\n"
        QByteArray body;
        int delayMs = 0;
    };

    TTestHttpServer();
    ~TTestHttpServer();
    void route(const QByteArray &path, const Reply &reply);
    int port() const { return m_port; }
    QString url(const QString &path) const;
    QByteArray lastRequest() const;

private:
    void serve();
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::map<QByteArray, Reply> m_routes;
    mutable std::mutex *m_mutex;
    QByteArray m_lastRequest;
    std::thread m_thread;
};

// A TCP port on 127.0.0.1 that nothing listens on.
int UnusedLocalPort();

// Writes a journal file from export-format text, as the journal's own remote receiver does
// (package systemd-journal-remote); false with *error when it could not.
bool WriteJournalFile(const QString &file, const QByteArray &exported, QString *error = nullptr);

// Standard output of a command (run for at most 10 s), as it printed it.
QString CommandOutput(const QString &program, const QStringList &args = {});

// Sets TZ for one scope and restores the previous value afterwards.
class TZoneGuard
{
public:
    explicit TZoneGuard(const char *tz);
    ~TZoneGuard();
    TZoneGuard(const TZoneGuard &) = delete;
    TZoneGuard &operator=(const TZoneGuard &) = delete;

private:
    bool m_had = false;
    QByteArray m_old;
};

#include <ostream>
// Readable QString values in test failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
