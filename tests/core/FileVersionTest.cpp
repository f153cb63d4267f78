#include "core/FileVersion.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>

namespace {

void Put16(QByteArray &b, int at, quint16 v)
{
    b[at] = char(v & 0xff);
    b[at + 1] = char(v >> 8);
}

void Put32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

// A 64-bit Windows program of one resource section holding a version resource of 1.2.3.4.
QByteArray ProgramWithVersion()
{
    QByteArray b(0x400, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, 0x40);
    std::memcpy(b.data() + 0x40, "PE\0\0", 4);
    Put16(b, 0x44, 0x8664);
    Put16(b, 0x46, 1);   // sections
    Put16(b, 0x54, 240); // optional header
    const int opt = 0x58;
    Put16(b, opt, 0x20b);
    Put32(b, opt + 108, 16);
    Put32(b, opt + 112 + 2 * 8, 0x1000); // resource directory
    Put32(b, opt + 112 + 2 * 8 + 4, 0x100);
    const int sec = opt + 240;
    std::memcpy(b.data() + sec, ".rsrc", 5);
    Put32(b, sec + 8, 0x200);
    Put32(b, sec + 12, 0x1000);
    Put32(b, sec + 16, 0x200);
    Put32(b, sec + 20, 0x200);
    const int rs = 0x200;
    // type 16 -> name 1 -> language 0x409 -> data
    Put16(b, rs + 14, 1);
    Put32(b, rs + 16, 16);
    Put32(b, rs + 20, 0x80000000u | 0x18);
    Put16(b, rs + 0x18 + 14, 1);
    Put32(b, rs + 0x18 + 16, 1);
    Put32(b, rs + 0x18 + 20, 0x80000000u | 0x30);
    Put16(b, rs + 0x30 + 14, 1);
    Put32(b, rs + 0x30 + 16, 0x409);
    Put32(b, rs + 0x30 + 20, 0x48);
    Put32(b, rs + 0x48, 0x1000 + 0x58);
    Put32(b, rs + 0x48 + 4, 92);
    const int vi = rs + 0x58;
    Put16(b, vi, 92);
    Put16(b, vi + 2, 52);
    const char16_t key[] = u"VS_VERSION_INFO";
    std::memcpy(b.data() + vi + 6, key, sizeof key);
    Put32(b, vi + 40, 0xFEEF04BD);
    Put32(b, vi + 44, 0x10000);
    Put32(b, vi + 48, (1u << 16) | 2);
    Put32(b, vi + 52, (3u << 16) | 4);
    return b;
}

TEST(FileVersion, ReadsTheVersionResourceOfWindowsPrograms)
{
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("tool.exe"));
    WriteFileBytes(exe, ProgramWithVersion());
    EXPECT_EQ(FileVersionText(exe), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(FileVersionText(exe, false), QStringLiteral("1.2.3"));
    // Programs of this system and plain files carry none.
    EXPECT_EQ(FileVersionText(QStringLiteral("/bin/sh")), QString());
    EXPECT_EQ(FileVersionText(QStringLiteral("/dev/zero")), QString());
    EXPECT_EQ(FileVersionText(dir.filePath(QStringLiteral("missing.exe"))), QString());
}

// A damaged file gives no version, never a read outside it.
TEST(FileVersion, DamagedProgramsGiveNoVersion)
{
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("bad.exe"));
    const QByteArray good = ProgramWithVersion();
    for (int cut : {2, 0x3C, 0x44, 0x58, 0x100, 0x150, 0x210, 0x260, 0x280}) {
        SCOPED_TRACE(cut);
        WriteFileBytes(exe, good.left(cut));
        EXPECT_EQ(FileVersionText(exe), QString());
    }
    const struct
    {
        int at;
        quint32 value;
    } damage[] = {
        {0x3C, 0x7ffffff0},              // header beyond the end
        {0x58 + 112 + 16, 0x9000},       // resources outside every section
        {0x200 + 20, 0x80000000u | 0x1F0}, // a directory at the section's end
        {0x200 + 0x48, 0x5000},          // data outside every section
        {0x200 + 0x58 + 40, 0},          // no fixed part
        {0x200 + 14, 0xffff},            // more entries than the file holds
    };
    for (const auto &d : damage) {
        SCOPED_TRACE(d.at);
        QByteArray bad = good;
        Put32(bad, d.at, d.value);
        WriteFileBytes(exe, bad);
        EXPECT_EQ(FileVersionText(exe), QString());
    }
}

} // namespace
