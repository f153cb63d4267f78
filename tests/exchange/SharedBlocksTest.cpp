#include "core/OptionStore.h"
#include "exchange/RawDataXml.h"
#include "exchange/SharedBlocks.h"

#include <gtest/gtest.h>

#include <QUuid>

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

} // namespace
