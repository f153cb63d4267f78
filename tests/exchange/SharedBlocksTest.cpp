#include "core/OptionStore.h"
#include "engine/EngineTestSupport.h"
#include "exchange/RawDataXml.h"
#include "exchange/SharedBlocks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QUuid>

#include <chrono>
#include <future>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A uid no other test run uses.
QString FreshUid(const char *stem)
{
    return QString::fromLatin1(stem) + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

class SharedBlocksTest : public ::testing::Test
{
protected:
    void TearDown() override { RemovePublishedBlocks(); }
};

TEST_F(SharedBlocksTest, BlockIsOwnerOnlyPerUserAndRemovedAtExit)
{
    const QString uid = FreshUid("Mixed");
    ASSERT_TRUE(PublishSharedText(uid, QStringLiteral("\r\n<orvane/>\r\n")));
    const QByteArray name = SharedBlockName(uid).toUtf8();
    EXPECT_TRUE(name.startsWith("/orvane." + QByteArray::number(::geteuid()) + "."));
    EXPECT_TRUE(name.endsWith(uid.toLower().toUtf8()));

    const int fd = ::shm_open(name.constData(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    ::close(fd);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    QString text;
    ASSERT_TRUE(ReadSharedText(uid.toUpper(), text)); // names compare without regard to case
    EXPECT_EQ(text, QStringLiteral("<orvane/>"));      // CR and LF trimmed at both ends

    RemovePublishedBlocks();
    int code = 0;
    EXPECT_FALSE(ReadSharedText(uid, text, &code));
    EXPECT_EQ(code, ENOENT);
}

// A later, longer document must neither crash nor be cut; a shorter one after it is read whole
// and without the tail of the longer one.
TEST_F(SharedBlocksTest, GrowsForLongerDocumentsAndKeepsTheTerminator)
{
    const QString uid = FreshUid("grow");
    const QString longText = QString(300000, QLatin1Char('x')) + QStringLiteral("end");
    for (const QString &t : {QStringLiteral("short"), longText, QStringLiteral("tiny")}) {
        ASSERT_TRUE(PublishSharedText(uid, t));
        QString back;
        ASSERT_TRUE(ReadSharedText(uid, back));
        EXPECT_EQ(back.size(), t.size());
        EXPECT_EQ(back, t);
    }
}

TEST_F(SharedBlocksTest, BlocksOpenToOthersAreRefused)
{
    const QString uid = FreshUid("open");
    const QByteArray name = SharedBlockName(uid).toUtf8();
    const int fd = ::shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fchmod(fd, 0666), 0);
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    ::close(fd);
    QString text, error;
    EXPECT_FALSE(ReadSharedText(uid, text));
    EXPECT_FALSE(PublishSharedText(uid, QStringLiteral("x"), &error));
    EXPECT_FALSE(error.isEmpty());
    ::shm_unlink(name.constData());
}

TEST_F(SharedBlocksTest, CollectorShowsThePublishedItemAndKeepsMaxRows)
{
    const QString uid = FreshUid("cpu");
    TConfigItem publisher;
    publisher.uid = uid;
    publisher.RawData.Titles = QStringList{"load", "name"};
    publisher.RawData.RawValues = {{Variant(12.5), Variant(QStringLiteral("a"))}, {Variant(7.0), Variant(QStringLiteral("b"))}};
    publisher.RawData.Text = QStringList{"CPU"};
    publisher.RawData.Results = QStringList{"12.5 %"};
    SetSharedData(publisher);

    struct Case { int maxrows; int rows; };
    for (const Case c : {Case{1, 1}, Case{5, 2}, Case{0, 0}}) {
        TConfigItem reader;
        reader.uid = QStringLiteral("collector");
        SetOption(reader, QStringLiteral("name"), Variant(uid));
        SetOption(reader, QStringLiteral("maxrows"), Variant(qint32(c.maxrows)));
        GetCollector(&reader);
        EXPECT_TRUE(reader.RawData.LastError.isEmpty()) << reader.RawData.LastError.toStdString();
        EXPECT_EQ(reader.RawData.Titles, publisher.RawData.Titles);
        ASSERT_EQ(reader.RawData.RawValues.size(), c.rows) << c.maxrows;
        if (c.rows) {
            EXPECT_EQ(reader.RawData.RawValues[0][0].toDouble(), 12.5);
        }
        EXPECT_EQ(reader.RawData.Results, publisher.RawData.Results);
    }
}

// A COLLECTOR item that itself shares its data publishes under its own uid, never into the
// block it reads.
TEST_F(SharedBlocksTest, ReadingAndPublishingUseDifferentBlocks)
{
    const QString source = FreshUid("src");
    ASSERT_TRUE(PublishSharedText(source, CreateRawDataXml([&] {
        TConfigItem p;
        p.uid = source;
        p.RawData.Titles = QStringList{"v"};
        p.RawData.RawValues = {{Variant(qint32(1))}};
        return p;
    }())));
    QString before;
    ASSERT_TRUE(ReadSharedText(source, before));

    TConfigItem reader;
    reader.uid = FreshUid("reader");
    SetOption(reader, QStringLiteral("name"), Variant(source));
    GetCollector(&reader);
    ASSERT_EQ(reader.RawData.RawValues.size(), 1);
    reader.RawData.RawValues[0][0] = Variant(qint32(99));
    SetSharedData(reader);

    QString after, own;
    ASSERT_TRUE(ReadSharedText(source, after));
    EXPECT_EQ(after, before);
    ASSERT_TRUE(ReadSharedText(reader.uid, own));
    EXPECT_TRUE(own.contains(">99</data>"));
}

TEST_F(SharedBlocksTest, MissingOrEmptyNameGivesNoValues)
{
    TConfigItem reader;
    SetOption(reader, QStringLiteral("name"), Variant(FreshUid("nobody")));
    GetCollector(&reader);
    EXPECT_TRUE(reader.RawData.RawValues.isEmpty());
    EXPECT_FALSE(reader.RawData.LastError.isEmpty());

    TConfigItem unnamed;
    GetCollector(&unnamed);
    EXPECT_TRUE(unnamed.RawData.RawValues.isEmpty());
    EXPECT_TRUE(unnamed.RawData.LastError.isEmpty());
}

// The file behind a block name in the POSIX shared-memory folder.
QByteArray BlockPath(const QString &uid)
{
    return "/dev/shm" + SharedBlockName(uid).toUtf8();
}

// A FIFO or a symbolic link where a block is expected (anyone can make one: the names are
// predictable) is refused at once: opening never waits, and only a regular file of ours is read.
TEST_F(SharedBlocksTest, FifoOrSymlinkInPlaceOfABlockIsRefusedWithoutWaiting)
{
    const QString fifoUid = FreshUid("fifo");
    const QByteArray fifo = BlockPath(fifoUid);
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

    // A regular file of ours with a valid document, reached through a link.
    const QString targetUid = FreshUid("target");
    ASSERT_TRUE(PublishSharedText(targetUid, QStringLiteral("<orvane/>")));
    const QString linkUid = FreshUid("link");
    const QByteArray link = BlockPath(linkUid);
    ASSERT_EQ(::symlink(BlockPath(targetUid).constData(), link.constData()), 0);
    const QString fifoLinkUid = FreshUid("fifolink");
    const QByteArray fifoLink = BlockPath(fifoLinkUid);
    ASSERT_EQ(::symlink(fifo.constData(), fifoLink.constData()), 0);

    for (const QString &uid : {fifoUid, linkUid, fifoLinkUid}) {
        SCOPED_TRACE(uid.toStdString());
        TLogCapture log;
        // Runs apart so that a reader stuck in open() fails the test instead of hanging it.
        auto reading = std::async(std::launch::async, [uid] {
            TConfigItem reader;
            SetOption(reader, QStringLiteral("name"), Variant(uid));
            GetCollector(&reader);
            return reader;
        });
        if (reading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the COLLECTOR item waits in open()";
            const int release = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK); // lets the reader go
            reading.wait();
            ::close(release);
            continue;
        }
        const TConfigItem reader = reading.get();
        EXPECT_TRUE(reader.RawData.RawValues.isEmpty());
        EXPECT_FALSE(reader.RawData.LastError.isEmpty());
        const QString text = log.Text();
        EXPECT_TRUE(text.contains(uid + " Error Code: ")) << text.toStdString();
        EXPECT_TRUE(text.contains(uid.contains("link") ? "symbolic link" : "not a regular file")) << text.toStdString();

        QString error;
        EXPECT_FALSE(PublishSharedText(uid, QStringLiteral("<orvane/>"), &error));
        EXPECT_FALSE(error.isEmpty());
    }
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it was";
    ::unlink(fifo.constData());
    ::unlink(link.constData());
    ::unlink(fifoLink.constData());
}

// Set in the environment of a publishing child process (see TPublisher).
constexpr const char *PublisherVariable = "ORVANE_TEST_SHARED_BLOCK_PUBLISHER";

// Another instance that publishes blocks: this test program started again to run only
// SharedBlockPublisher.Serve, which takes commands on its standard input.
class TPublisher
{
public:
    TPublisher()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(PublisherVariable), QStringLiteral("1"));
        m_proc.setProcessEnvironment(env);
        m_proc.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SharedBlockPublisher.Serve")});
    }
    ~TPublisher()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(30000);
        }
    }
    // Sends one command line; true when the child answered "ok".
    bool Command(const QString &line)
    {
        m_proc.write((line + QLatin1Char('\n')).toUtf8());
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            while (m_proc.canReadLine()) {
                const QByteArray reply = m_proc.readLine().trimmed();
                if (reply.startsWith("publisher: "))
                    return reply == "publisher: ok";
            }
            if (!m_proc.waitForReadyRead(1000) && m_proc.state() == QProcess::NotRunning)
                return false;
        }
        return false;
    }
    void Kill()
    {
        m_proc.kill(); // SIGKILL: nothing runs at exit
        m_proc.waitForFinished(30000);
    }
    // Ends the way the program ends: its blocks are removed.
    bool Exit()
    {
        const bool ok = Command(QStringLiteral("exit"));
        m_proc.closeWriteChannel();
        return m_proc.waitForFinished(30000) && ok;
    }

private:
    QProcess m_proc;
};

TEST(SharedBlockPublisher, Serve)
{
    if (qEnvironmentVariableIsEmpty(PublisherVariable))
        GTEST_SKIP() << "the publishing child process of the SharedBlockOwners tests";
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line);
        bool ok = false;
        if (command.startsWith(QLatin1String("publish "))) {
            // "publish UID TEXT"; the text runs to the end of the line.
            const qsizetype space = command.indexOf(QLatin1Char(' '), 8);
            ok = space > 8 && PublishSharedText(command.mid(8, space - 8), command.mid(space + 1));
        } else if (command == QLatin1String("exit")) {
            RemovePublishedBlocks();
            ok = true;
        }
        std::cout << (ok ? "publisher: ok" : "publisher: failed") << std::endl;
        if (command == QLatin1String("exit"))
            break;
    }
}

class SharedBlockOwners : public SharedBlocksTest
{
protected:
    // What a COLLECTOR item shows of `uid`: its first value, or empty text with `error` set.
    static QString Collected(const QString &uid, QString *error = nullptr)
    {
        TConfigItem reader;
        SetOption(reader, QStringLiteral("name"), Variant(uid));
        GetCollector(&reader);
        if (error)
            *error = reader.RawData.LastError;
        return reader.RawData.RawValues.isEmpty() ? QString() : reader.RawData.RawValues[0][0].toString();
    }
    static QString Document(const QString &value)
    {
        TConfigItem p;
        p.RawData.Titles = QStringList{"v"};
        p.RawData.RawValues = {{Variant(value)}};
        return CreateRawDataXml(p).remove(QLatin1Char('\n')); // one line for the child's input
    }
};

// A publisher killed with SIGKILL leaves its block behind; a COLLECTOR item must not show it as
// current data. A new publisher of the same uid takes the block over.
TEST_F(SharedBlockOwners, BlockOfAKilledPublisherIsMissingUntilANewOneTakesOver)
{
    const QString uid = FreshUid("killed");
    TPublisher child;
    ASSERT_TRUE(child.Command("publish " + uid + " " + Document("child")));
    EXPECT_EQ(Collected(uid), "child");

    child.Kill();
    struct stat st {};
    ASSERT_EQ(::stat(BlockPath(uid).constData(), &st), 0) << "the block outlives its publisher";
    TLogCapture log;
    QString error;
    EXPECT_EQ(Collected(uid, &error), QString());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(log.Text().contains(uid + " Error Code: ")) << log.Text().toStdString();
    EXPECT_TRUE(log.Text().contains("has ended")) << log.Text().toStdString();

    ASSERT_TRUE(PublishSharedText(uid, Document("parent")));
    EXPECT_EQ(Collected(uid), "parent");
    RemovePublishedBlocks();
    EXPECT_NE(::stat(BlockPath(uid).constData(), &st), 0) << "the new publisher's block goes with it";
}

// Two instances publish the same uid. The one that ends first leaves a block that the other
// published last; a block it removes as its own comes back with the other's next publication.
TEST_F(SharedBlockOwners, AnInstanceRemovesOnlyTheBlockItPublishedLast)
{
    const QString uid = FreshUid("shared");
    struct stat st {};
    {
        TPublisher child;
        ASSERT_TRUE(child.Command("publish " + uid + " " + Document("child")));
        ASSERT_TRUE(PublishSharedText(uid, Document("parent")));
        ASSERT_TRUE(child.Exit());
        EXPECT_EQ(Collected(uid), "parent") << "the child removed the parent's block";
    }
    {
        TPublisher child;
        ASSERT_TRUE(child.Command("publish " + uid + " " + Document("child")));
        RemovePublishedBlocks();
        EXPECT_EQ(Collected(uid), "child") << "the parent removed the child's block";

        ASSERT_TRUE(PublishSharedText(uid, Document("parent again")));
        RemovePublishedBlocks();
        EXPECT_NE(::stat(BlockPath(uid).constData(), &st), 0);
        ASSERT_TRUE(child.Command("publish " + uid + " " + Document("child again")));
        EXPECT_EQ(Collected(uid), "child again") << "the child publishes into a removed block";
        ASSERT_TRUE(child.Exit());
    }
    EXPECT_NE(::stat(BlockPath(uid).constData(), &st), 0) << "the last publisher removes its block";
}

} // namespace
