/*
 * Tests the reading of a shared-memory temperature block and of hwmon CPU sensors. TBlockBuilder
 * writes little-endian counts, per-core TjMax values, float temperatures, a name and two flag
 * bytes at fixed offsets into a zeroed buffer. TSharedBlock publishes those bytes as a POSIX
 * shared-memory object, so ReadCoreTempBlock can copy them back. EvaluateCoreTempBlock then turns
 * the bytes into a TCoreTempReading or an error text. The last test reads hwmon chips from fixture
 * trees and checks which sensors HighestCoreTemperature counts as cores.
 */
#include "platform/CoreTemp.h"
#include "platform/FixtureTrees.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds temperature blocks the way the publishing program lays them out.
struct TBlockBuilder
{
    // Zero-filled, so any field left unset reads as 0: counts of zero and both flags off.
    QByteArray Bytes = QByteArray(CoreTempBlockSize, '\0');

    // Writes byte by byte, lowest first, whatever the host's byte order. Example: 0x01020304 gives
    // the bytes 04 03 02 01.
    TBlockBuilder &U32(qsizetype offset, quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            Bytes[offset + i] = char((v >> (8 * i)) & 0xff);
        return *this;
    }
    // memcpy copies the float's bit pattern into an integer without breaking type-aliasing rules.
    TBlockBuilder &F32(qsizetype offset, float f)
    {
        quint32 bits;
        std::memcpy(&bits, &f, 4);
        return U32(offset, bits);
    }
    // Cores per package go at 1536 and the package count at 1540. They sit right after the 128
    // TjMax slots (1024 + 128 * 4 = 1536).
    TBlockBuilder &Counts(quint32 cores, quint32 packages) { return U32(1536, cores).U32(1540, packages); }
    // Four bytes per core from 1544, so core 8 lands at 1576. The 256 slots end at 2568, before
    // the name at 2584.
    TBlockBuilder &Temp(int core, float t) { return F32(1544 + core * 4, t); }
    TBlockBuilder &TjMax(int core, quint32 degrees) { return U32(1024 + core * 4, degrees); }
    // At most 100 bytes are copied and no terminator is added, so a full name runs up to byte
    // 2683.
    TBlockBuilder &Name(const QByteArray &name)
    {
        std::memcpy(Bytes.data() + 2584, name.constData(), size_t(qMin<qsizetype>(name.size(), 100)));
        return *this;
    }
    // Byte 2684 is the Fahrenheit flag and byte 2685 the delta flag.
    TBlockBuilder &Fahrenheit() { Bytes[2684] = 1; return *this; }
    TBlockBuilder &Delta() { Bytes[2685] = 1; return *this; }
};

// A POSIX shared-memory block of this test process, removed again at the end.
class TSharedBlock
{
public:
    // The pid and the tag keep names apart between parallel test processes and between the several
    // blocks of one test.
    explicit TSharedBlock(const QByteArray &bytes, const char *tag)
        : m_name(QStringLiteral("/orvane-test-%1-%2").arg(::getpid()).arg(QLatin1String(tag)))
    {
        // O_TRUNC clears whatever an earlier run left under this name, and the write that follows
        // gives the object exactly the length of the bytes.
        const int fd = ::shm_open(m_name.toLatin1().constData(), O_CREAT | O_RDWR | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }
    ~TSharedBlock() { ::shm_unlink(m_name.toLatin1().constData()); }
    QString name() const { return m_name; }

private:
    QString m_name;
};

// Checks success against expectOk and prints the evaluator's reason on a mismatch. The reason is
// also handed back through error when asked for.
TCoreTempReading Evaluate(const QByteArray &block, bool expectOk = true, QString *error = nullptr)
{
    TCoreTempReading r;
    QString why;
    EXPECT_EQ(EvaluateCoreTempBlock(block, r, &why), expectOk) << why.toStdString();
    if (error)
        *error = why;
    return r;
}

} // namespace

TEST(CoreTempBlock, ValidBlocksThroughSharedMemory)
{
    // Delta mode: the temperature is the distance below TjMax.
    TBlockBuilder delta;
    // In delta mode 35 is read as 35 below a TjMax of 100, so 100 - 35 = 65 is expected.
    delta.Counts(1, 1).TjMax(0, 100).Temp(0, 35).Delta().Name("Intel Core i7");
    TSharedBlock shared(delta.Bytes, "valid");
    QByteArray bytes;
    bool exists = false;
    QString error;
    ASSERT_TRUE(ReadCoreTempBlock(shared.name(), bytes, &exists, &error)) << error.toStdString();
    EXPECT_TRUE(exists);
    const TCoreTempReading r = Evaluate(bytes);
    EXPECT_EQ(r.Temperature, 65);
    EXPECT_FALSE(r.Fahrenheit);
    EXPECT_EQ(r.CoresPerPackage, 1u);
    EXPECT_EQ(r.Packages, 1u);
    EXPECT_EQ(r.CpuName, QStringLiteral("Intel Core i7"));

    // Two packages of four cores: cores 0-7 count, core 8 lies outside and must not.
    TBlockBuilder two;
    two.Counts(4, 2).Fahrenheit();
    // Cores 0 to 7 get 100 to 107, then core 7 is raised to 151.9. The 500 at core 8 lies beyond 4
    // * 2 = 8 slots, so 151.9 must be the maximum.
    for (int c = 0; c < 8; ++c)
        two.Temp(c, 100 + c);
    two.Temp(7, 151.9f).Temp(8, 500);
    const TCoreTempReading t = Evaluate(two.Bytes);
    EXPECT_FLOAT_EQ(t.Temperature, 151.9f);
    EXPECT_TRUE(t.Fahrenheit);
    EXPECT_EQ(t.Packages, 2u);

    // A name that fills all 100 bytes has no terminator; it stops at the field's end.
    TBlockBuilder full;
    full.Counts(1, 1).Name(QByteArray(100, 'x'));
    // Byte 2684 directly follows the full name and is kept 0 here.
    full.Bytes[2684] = 0;
    EXPECT_EQ(Evaluate(full.Bytes).CpuName, QString(100, QLatin1Char('x')));
}

TEST(CoreTempBlock, HostileBlocksFailCleanly)
{
    struct Case
    {
        const char *what;
        TBlockBuilder block;
        bool ok;
    };
    auto make = [](quint32 cores, quint32 packages, bool delta) {
        TBlockBuilder b;
        b.Counts(cores, packages);
        if (delta)
            b.Delta();
        return b;
    };
    // 0x10000 * 0x10000 is 2^32, which wraps to 0 in 32 bits and must still fail. 16 * 16 = 256
    // fills the temperature slots exactly. With delta, 64 * 2 = 128 fills the TjMax slots, while
    // 129 overruns them.
    const Case cases[] = {
        {"no cores", make(0, 1, false), false},
        {"no packages", make(4, 0, false), false},
        {"counts whose product overflows 32 bits", make(0x10000, 0x10000, false), false},
        {"largest counts", make(0xffffffff, 0xffffffff, false), false},
        {"all 256 temperatures", make(16, 16, false), true},
        {"257 temperatures", make(257, 1, false), false},
        {"all 128 TjMax values", make(64, 2, true), true},
        {"129 TjMax values", make(129, 1, true), false},
    };
    for (const Case &c : cases) {
        TCoreTempReading r;
        QString error;
        EXPECT_EQ(EvaluateCoreTempBlock(c.block.Bytes, r, &error), c.ok) << c.what;
        // An error text must be set exactly when evaluation fails.
        EXPECT_EQ(error.isEmpty(), c.ok) << c.what;
    }

    // Temperatures that are no numbers are skipped; a short copy is refused.
    TBlockBuilder odd;
    // NaN and infinity are skipped, so the highest of the three cores is 42.
    odd.Counts(3, 1).Temp(0, std::numeric_limits<float>::quiet_NaN()).Temp(1, std::numeric_limits<float>::infinity()).Temp(2, 42);
    EXPECT_EQ(Evaluate(odd.Bytes).Temperature, 42);
    TCoreTempReading r;
    EXPECT_FALSE(EvaluateCoreTempBlock(QByteArray(100, '\1'), r));
}

TEST(CoreTempBlock, ShortMissingAndForeignObjects)
{
    QByteArray bytes;
    bool exists = true;
    QString error;
    // A name with no object behind it fails and reports exists as false.
    EXPECT_FALSE(ReadCoreTempBlock(QStringLiteral("/orvane-test-%1-none").arg(::getpid()), bytes, &exists, &error));
    EXPECT_FALSE(exists);

    // 2685 bytes stop just short of the delta flag byte. The read fails, the error names the size
    // found, and nothing is copied out.
    TSharedBlock shortBlock(QByteArray(2685, '\1'), "short");
    EXPECT_FALSE(ReadCoreTempBlock(shortBlock.name(), bytes, &exists, &error));
    EXPECT_TRUE(exists);
    EXPECT_TRUE(error.contains(QStringLiteral("2685"))) << error.toStdString();
    EXPECT_TRUE(bytes.isEmpty());

    // A longer block is fine: only the known layout is read.
    TSharedBlock longBlock(QByteArray(4096, '\0'), "long");
    EXPECT_TRUE(ReadCoreTempBlock(longBlock.name(), bytes, &exists, &error)) << error.toStdString();
    // The copy is cut to CoreTempBlockSize, whatever the object's length.
    EXPECT_EQ(bytes.size(), CoreTempBlockSize);

    // A FIFO planted under the name must not block the reader.
    const QByteArray fifo = QStringLiteral("/dev/shm/orvane-test-%1-fifo").arg(::getpid()).toLatin1();
    // /dev/shm is where Linux keeps shm_open objects. mid(8) strips "/dev/shm" and leaves the
    // "/orvane-test-…-fifo" object name.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    QElapsedTimer timer;
    timer.start();
    // The reader must return with an error rather than wait on the FIFO.
    EXPECT_FALSE(ReadCoreTempBlock(QString::fromLatin1(fifo.mid(8)), bytes, &exists, &error));
    EXPECT_FALSE(error.isEmpty());
    ::unlink(fifo.constData());
}

TEST(HwmonTemperatures, CoreSensorsOfCpuMonitors)
{
    double t = 0;
    // coretemp: the package sensors (80) and the chipset zone (99) are not cores.
    const QList<THwmonChip> intel = ReadCpuHwmonChips(FixtureTree("cpu8"));
    ASSERT_EQ(intel.size(), 2);
    EXPECT_EQ(intel[0].Sensors.size(), 3);
    EXPECT_EQ(intel[0].Sensors[0].Critical, 100);
    ASSERT_TRUE(HighestCoreTemperature(intel, t));
    EXPECT_EQ(t, 62.5);
    // k10temp: the die sensor counts, the offset control value does not.
    ASSERT_TRUE(HighestCoreTemperature(ReadCpuHwmonChips(FixtureTree("cpu2")), t));
    EXPECT_EQ(t, 61.25);
    // A chip without core labels: all its sensors.
    THwmonChip plain{QStringLiteral("zenpower"), {{QString(), 48}, {QString(), 51}}};
    ASSERT_TRUE(HighestCoreTemperature({plain}, t));
    EXPECT_EQ(t, 51);

    // The arm tree has no CPU hwmon chip, and an empty chip list yields false.
    EXPECT_TRUE(ReadCpuHwmonChips(FixtureTree("arm")).isEmpty());
    EXPECT_FALSE(HighestCoreTemperature({}, t));
}
