/*
 * Tests the EVENTLOG provider against journal files written into a temporary directory, which the
 * journal-dir option points at. The fixture stores six entries, one second apart, in
 * system.journal, and a seventh, the newest, in the user journal named after the current uid.
 * Entry renders each entry in the journal export format, and WriteJournal converts it with
 * WriteJournalFile. Run fills a config item with options, adds journal-dir and runs the provider,
 * whose rows hold time, event id, type, category, source, computer and four parameters.
 * ScanIsBounded calls ReadJournal directly to check its examination limit.
 */
#include "ProviderTestHelpers.h"

#include "core/DateTime.h"
#include "core/UnixTime.h"
#include "platform/Journal.h"
#include "providers/EventLog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// Entry timestamps are this count of seconds plus the entry's number, so row times can be
// predicted.
constexpr qint64 BaseSeconds = 1700000000;

// One journal entry in the export format; `second` orders the entries.
QByteArray Entry(int second, const QList<QByteArray> &fields)
{
    // The realtime stamp is in microseconds, so second 1 gives 1700000001000000. The empty line
    // appended at the end closes the entry.
    QByteArray e = "__REALTIME_TIMESTAMP=" + QByteArray::number((BaseSeconds + second) * 1000000) + "\n"
                   "__MONOTONIC_TIMESTAMP=" + QByteArray::number(qint64(second + 1) * 1000000) + "\n"
                   "_BOOT_ID=0123456789abcdef0123456789abcdef\n";
    for (const QByteArray &f : fields)
        e += f + "\n";
    return e + "\n";
}

void WriteJournal(const QString &file, const QByteArray &exported)
{
    QString error;
    ASSERT_TRUE(WriteJournalFile(file, exported, &error)) << error.toStdString();
}

class EventLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteJournal(dir.filePath(QStringLiteral("system.journal")),
                     Entry(1, {"MESSAGE=oldest", "PRIORITY=0", "SYSLOG_IDENTIFIER=alpha", "_HOSTNAME=hostx", "_PID=11",
                               "SYSLOG_FACILITY=3", "_SYSTEMD_UNIT=alpha.service"}) +
                         Entry(2, {"MESSAGE=login", "PRIORITY=5", "SYSLOG_IDENTIFIER=sshd", "SYSLOG_FACILITY=4",
                                   "MESSAGE_ID=fc2e22bc6ee647b6b90729ab34a250b1"}) +
                         Entry(3, {"MESSAGE=by command", "PRIORITY=4", "_COMM=beta", "_SYSTEMD_UNIT=beta.service"}) +
                         Entry(4, {"MESSAGE=by unit", "PRIORITY=7", "_SYSTEMD_UNIT=gamma.service"}) +
                         Entry(5, {"MESSAGE=sudo", "PRIORITY=3", "SYSLOG_IDENTIFIER=sudo", "SYSLOG_FACILITY=10", "MESSAGE_ID=12"}) +
                         Entry(6, {"MESSAGE=newest", "PRIORITY=6", "SYSLOG_IDENTIFIER=alpha", "_HOSTNAME=hosty"}));
        WriteJournal(dir.filePath(QStringLiteral("user-%1.journal").arg(::getuid())),
                     Entry(7, {"MESSAGE=mine", "PRIORITY=2", "SYSLOG_IDENTIFIER=desktop"}));
    }
    // journal-dir is set after the caller's options, so every run reads only the temporary
    // journals.
    TConfigItem Run(std::initializer_list<std::pair<const char *, Variant>> options)
    {
        TConfigItem item = MakeItem(QStringLiteral("EVENTLOG"), options);
        SetOption(item, QStringLiteral("journal-dir"), Variant(dir.path()));
        RunItemProvider(item);
        return item;
    }
    QTemporaryDir dir;
};

// param1 is the message, param2 the PID and param3 the unit, and the computer name is the host
// name. The task category is the syslog facility, or empty when there is none.
TEST_F(EventLog, NewestFirstUpToMaxRows)
{
    const TConfigItem item = Run({{"log", "System"}, {"maxrows", 10}});
    EXPECT_EQ(item.RawData.LastError, QString());
    EXPECT_EQ(item.RawData.Titles, (QStringList{"datetime", "eventid", "eventtype", "taskcategory", "sourcename", "computername",
                                                "param1", "param2", "param3", "param4"}));
    EXPECT_EQ(Column(item, 6), (QStringList{"newest", "sudo", "by unit", "by command", "login", "oldest"}));
    // Priorities 0-3 errors, 4 warnings, 5-7 information.
    EXPECT_EQ(Column(item, 2), (QStringList{"4", "1", "4", "2", "4", "1"}));
    // The source: the syslog identifier, else the command, else the unit.
    EXPECT_EQ(Column(item, 4), (QStringList{"alpha", "sudo", "gamma.service", "beta", "sshd", "alpha"}));
    EXPECT_EQ(Column(item, 1), (QStringList{"0", "0", "0", "0", "64558", "0"}));
    EXPECT_EQ(Column(item, 3), (QStringList{"", "10", "", "", "4", "3"}));
    const TVarArray oldest = item.RawData.RawValues.last();
    EXPECT_EQ(oldest.at(0).toString(), DateTimeText(UnixToLocalDateTime(BaseSeconds + 1)));
    EXPECT_EQ(oldest.at(5).toString(), QStringLiteral("hostx"));
    EXPECT_EQ(oldest.at(7).toString(), QStringLiteral("11"));
    EXPECT_EQ(oldest.at(8).toString(), QStringLiteral("alpha.service"));

    // The log name matches without regard to case, and without maxrows only the newest entry is
    // returned.
    EXPECT_EQ(Column(Run({{"log", "system"}}), 6), QStringList{"newest"}); // maxrows defaults to 1
    EXPECT_EQ(Column(Run({{"log", "System"}, {"maxrows", 2}}), 6), (QStringList{"newest", "sudo"}));
}

// Application covers both journal files, Security only the entries of syslog facilities 4 and 10,
// and System the system journal. A filter of '+name' keeps one source, and '-name' drops it. An
// unknown log name fails with an error and no rows, while an empty one gives no rows.
TEST_F(EventLog, LogsSourcesAndFilters)
{
    const struct
    {
        const char *log;
        const char *filter;
        QStringList messages;
    } cases[] = {
        {"Application", "", {"mine", "newest", "sudo", "by unit", "by command", "login", "oldest"}},
        {"Security", "", {"sudo", "login"}},
        {"System", "+alpha", {"newest", "oldest"}},
        {"System", "-alpha", {"sudo", "by unit", "by command", "login"}},
        {"Application", "+desktop", {"mine"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.log) + " " + c.filter);
        const TConfigItem item = Run({{"log", c.log}, {"filter", c.filter}, {"maxrows", 20}});
        EXPECT_EQ(item.RawData.LastError, QString());
        EXPECT_EQ(Column(item, 6), c.messages);
    }
    const TConfigItem unknown = Run({{"log", "Hardware"}, {"maxrows", 20}});
    EXPECT_TRUE(unknown.RawData.RawValues.isEmpty());
    EXPECT_TRUE(unknown.RawData.LastError.contains(QStringLiteral("cannot be opened"))) << unknown.RawData.LastError.toStdString();
    EXPECT_TRUE(Run({{"log", ""}}).RawData.RawValues.isEmpty());
}

// An existing directory without journal files is not an error: it gives no rows and an empty
// LastError.
TEST_F(EventLog, NoJournalGivesNoValues)
{
    QTemporaryDir empty;
    TConfigItem item = MakeItem(QStringLiteral("EVENTLOG"), {{"log", "System"}, {"maxrows", 5}});
    SetOption(item, QStringLiteral("journal-dir"), Variant(empty.path()));
    RunItemProvider(item);
    EXPECT_TRUE(item.RawData.RawValues.isEmpty());
    EXPECT_EQ(item.RawData.LastError, QString());
}

// A rare source is looked for among a bounded number of entries per collection.
TEST_F(EventLog, ScanIsBounded)
{
    // Entries are examined newest first across both files, so the limit of 3 reaches mine, newest
    // and sudo. Only newest matches, and the oldest alpha entry is never seen, even though
    // MaxMatches allows ten.
    TJournalQuery query;
    query.Directory = dir.path();
    query.MaxMatches = 10;
    query.MaxExamined = 3;
    int seen = 0;
    query.Accept = [&](const TJournalEntry &e) {
        ++seen;
        return e.Identifier == QLatin1String("alpha");
    };
    QList<TJournalEntry> entries;
    ASSERT_TRUE(ReadJournal(query, entries));
    EXPECT_EQ(seen, 3);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.at(0).Message, QStringLiteral("newest"));
}

} // namespace
