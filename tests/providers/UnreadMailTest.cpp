#include "ProviderTestHelpers.h"
#include "providers/UnreadMail.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void Put(const QString &path, const QByteArray &text = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QString Count(const TMailLocations &where)
{
    TConfigItem item = MakeItem(QStringLiteral("UNREADMAIL"));
    CollectUnreadMail(item, where);
    return item.RawData.RawValues.isEmpty() ? QStringLiteral("<none>") : item.RawData.RawValues[0][0].toString();
}

} // namespace

TEST(UnreadMail, MboxMessagesWithoutReadStatus)
{
    struct Case
    {
        const char *text;
        quint64 unread;
    };
    const Case cases[] = {
        {"", 0},
        {"From a@x Mon Jan  1 00:00:00 2024\nSubject: one\n\nbody\n", 1},
        {"From a@x Mon Jan  1 00:00:00 2024\nStatus: RO\n\nbody\n\nFrom b@x Tue\nStatus: O\n\n>From the body, not a message\n", 1},
        {"From a@x\nstatus: R\n\nFrom b@x\nSubject: no blank before next\n\nx\nFrom c@x\n\n", 1},
        {"From a@x\r\nStatus: OR\r\n\r\nbody\r\n\r\nFrom b@x\r\nSubject: s\r\n\r\n", 1},
        {"From a@x\nSubject: header never ends", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CountMboxUnread(QByteArray(c.text)), c.unread) << c.text;
}

TEST(UnreadMail, AccountsAddUp)
{
    QTemporaryDir dir;
    const QString md = dir.path() + QStringLiteral("/Maildir");
    // Inbox: 2 new, 1 unseen in cur, 1 seen.
    Put(md + QStringLiteral("/new/1.host"));
    Put(md + QStringLiteral("/new/2.host"));
    Put(md + QStringLiteral("/cur/3.host:2,"));
    Put(md + QStringLiteral("/cur/4.host:2,FRS"));
    QDir().mkpath(md + QStringLiteral("/tmp"));
    // A sub-folder: 1 unseen (flagged only), 1 seen.
    Put(md + QStringLiteral("/.Work/cur/5.host:2,F"));
    Put(md + QStringLiteral("/.Work/cur/6.host:2,S"));
    QDir().mkpath(md + QStringLiteral("/.Work/new"));
    // Not a mail folder.
    QDir().mkpath(md + QStringLiteral("/notes"));
    const QString spool = dir.path() + QStringLiteral("/spool");
    Put(spool, "From a@x\nSubject: s\n\nFrom b@x\nStatus: RO\n\n");

    EXPECT_EQ(Count({md, spool}), QStringLiteral("5"));
    EXPECT_EQ(Count({md, QString()}), QStringLiteral("4"));
    EXPECT_EQ(Count({dir.path() + QStringLiteral("/none"), spool}), QStringLiteral("1"));
    EXPECT_EQ(Count({dir.path() + QStringLiteral("/none"), dir.path() + QStringLiteral("/nospool")}), QStringLiteral("<none>"));

    // Present but empty: 0.
    const QString empty = dir.path() + QStringLiteral("/Empty");
    QDir().mkpath(empty + QStringLiteral("/cur"));
    QDir().mkpath(empty + QStringLiteral("/new"));
    Put(dir.path() + QStringLiteral("/emptyspool"), "");
    EXPECT_EQ(Count({empty, dir.path() + QStringLiteral("/emptyspool")}), QStringLiteral("0"));
}

TEST(UnreadMail, AccountThatIsNoMailFileIsSkipped)
{
    QTemporaryDir dir;
    const QString md = dir.path() + QStringLiteral("/Maildir");
    Put(md + QStringLiteral("/new/1.host"));
    const QString fifo = dir.path() + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(Count({md, fifo}), QStringLiteral("1"));
    EXPECT_EQ(Count({md, dir.path()}), QStringLiteral("1"));
    // Nothing readable: no count, and why.
    TConfigItem item = MakeItem(QStringLiteral("UNREADMAIL"));
    CollectUnreadMail(item, {dir.path() + QStringLiteral("/none"), fifo});
    EXPECT_TRUE(item.RawData.RawValues.isEmpty());
    EXPECT_TRUE(item.RawData.LastError.contains(QStringLiteral("not a mail file")));
}

TEST(UnreadMail, UnreadableAccountIsSkipped)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    QTemporaryDir dir;
    const QString md = dir.path() + QStringLiteral("/Maildir");
    Put(md + QStringLiteral("/new/1.host"));
    Put(md + QStringLiteral("/.Locked/new/2.host"));
    QFile::setPermissions(md + QStringLiteral("/.Locked/new"), QFileDevice::WriteOwner);
    EXPECT_EQ(Count({md, QString()}), QStringLiteral("1"));
    QFile::setPermissions(md + QStringLiteral("/.Locked/new"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
