/*
 * Checks the reading rules of TInfoFile, which is built either from raw bytes through fromBytes or
 * from a path on disk. A path load joins include= directives into one text before any lookup.
 * Keyed reads (ReadString, ReadInteger, ReadBool, ReadBgr, ReadRgb, StringExists) match whole
 * header lines and fold case. SectionExists and ReadSection search the joined text. The include
 * tests switch the working directory and restore it afterwards. The limits MaxSectionEntries,
 * MaxIncludeDepth, MaxIncludedFiles and MaxReadBytes are tested at their edges, and failures are
 * checked through the captured log text.
 */
#include "config/ConfigTestSupport.h"
#include "config/InfoFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Uses the byte form, which LineEndsAndByteOrderMark shows splits lines at CR LF only and keeps a
// byte-order mark as an ordinary character, so every test text here must end its lines with CR LF.
TInfoFile FromText(const QByteArray &text)
{
    return TInfoFile::fromBytes(text);
}

// One [options] block packs many cases: the repeated key width (5, then 9), blanks around '=', an
// empty value, hex written with '$' and '0x', values with trailing letters or too large for
// qint32, boolean edge numbers and a non-ASCII key. A second [options] header after [items] holds
// 'late', which must stay unseen.
const QByteArray Sample = "[Options]\r\n"
                          "width=5\r\n"
                          "height = 7\r\n"
                          "Font-Size=\r\n"
                          "width=9\r\n"
                          "colour=ff8000\r\n"
                          "hex=$1F\r\n"
                          "hex2=0x10\r\n"
                          "neg= -12\r\n"
                          "trail=12a\r\n"
                          "big=$FFFFFFFF\r\n"
                          "over=2147483648\r\n"
                          "b2=2\r\n"
                          "b256=256\r\n"
                          "bneg=-1\r\n"
                          "bzero=0\r\n"
                          "byes=yes\r\n"
                          "\u00c4rger=\u00e4\r\n"
                          "[items]\r\n"
                          "CPU=interval:5\r\n"
                          "[options]\r\n"
                          "late=1\r\n";

// One lookup into Sample, with the section and key given in whatever case the row tests.
struct KeyCase
{
    const char *section;
    const char *key;
    const char *expected; // nullptr: default
};

TEST(InfoFileKeys, ReadStringFollowsTheMatchingRules)
{
    const TInfoFile ini = FromText(Sample);
    const KeyCase cases[] = {
        {"options", "width", "5"},       // section header case ignored, first repetition wins
        {"OPTIONS", "WIDTH", "5"},       // key case ignored
        {"options", "height", nullptr},  // blanks around '=' never match
        {"options", "font-size", ""},    // empty value is a value
        {"options", "late", nullptr},    // a second section of the same name is never read
        {"options", "interval", nullptr},
        {"options", "CPU", nullptr},     // the next section ends the search
        {"items", "cpu", "interval:5"},
        {"missing", "width", nullptr},
        {"options", "\u00e4rger", "\u00e4"}, // letters beyond ASCII compare without case too
    };
    for (const KeyCase &c : cases) {
        const QString got = ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QStringLiteral("<def>"));
        EXPECT_EQ(got, c.expected ? QString::fromUtf8(c.expected) : QStringLiteral("<def>")) << c.section << "/" << c.key;
        // StringExists is expected true only for found keys that are simple text and start with an
        // ASCII character, so for the non-ASCII key ReadString returns the value while
        // StringExists reports false.
        EXPECT_EQ(ini.StringExists(QString::fromUtf8(c.section), QString::fromUtf8(c.key)),
                  c.expected != nullptr && QString::fromUtf8(c.key).isSimpleText() && QString::fromUtf8(c.key).at(0).unicode() < 128)
            << c.section << "/" << c.key;
    }
    // The optional last argument receives the index into lines() of the matching line, so it must
    // point at the CPU line; a missing key sets it to -1 rather than leaving it unchanged.
    int line = 0;
    ini.ReadString(QStringLiteral("items"), QStringLiteral("cpu"), QString(), &line);
    EXPECT_EQ(ini.lines().at(line), QStringLiteral("CPU=interval:5"));
    ini.ReadString(QStringLiteral("items"), QStringLiteral("nope"), QString(), &line);
    EXPECT_EQ(line, -1);
}

TEST(InfoFileKeys, TypedReads)
{
    const TInfoFile ini = FromText(Sample);
    const QString s = QStringLiteral("options");
    struct IntCase { const char *key; qint32 expected; };
    // Worked numbers: '$1F' is 31 and '0x10' is 16, and ' -12' is read despite the leading blank.
    // '12a', an empty value and 2147483648 (one past the qint32 maximum) all give the default -99.
    // '$FFFFFFFF' wraps to -1.
    const IntCase ints[] = {
        {"width", 5}, {"hex", 31}, {"hex2", 16}, {"neg", -12}, {"trail", -99}, {"font-size", -99},
        {"big", -1}, {"over", -99}, {"missing", -99},
    };
    for (const IntCase &c : ints)
        EXPECT_EQ(ini.ReadInteger(s, QString::fromUtf8(c.key), -99), c.expected) << c.key;

    struct BoolCase { const char *key; bool def; bool expected; };
    // A number counts as true when its lowest byte is non-zero, so 2 and -1 are true and 0 is
    // false. 256 has a low byte of 0 and is false even with default true. A non-number such as
    // 'yes' and an empty value both return the default.
    const BoolCase bools[] = {
        {"b2", false, true}, {"bneg", false, true}, {"bzero", true, false},
        {"b256", true, false}, // only the lowest byte counts
        {"byes", true, true}, {"byes", false, false}, {"font-size", true, true}, {"missing", false, false},
    };
    for (const BoolCase &c : bools)
        EXPECT_EQ(ini.ReadBool(s, QString::fromUtf8(c.key), c.def), c.expected) << c.key << " def " << c.def;

    // "ff8000": BGR order gives blue ff, green 80, red 00; RGB order the reverse.
    EXPECT_EQ(ini.ReadBgr(s, QStringLiteral("colour"), 7), 0xff8000);
    EXPECT_EQ(ini.ReadRgb(s, QStringLiteral("colour"), 7), 0x0080ff);
    // '5' is no colour, so the default 7 comes back unchanged.
    EXPECT_EQ(ini.ReadBgr(s, QStringLiteral("width"), 7), 7);
}

TEST(InfoFileKeys, ColourPairThatIsNoHexCountsAsZero)
{
    // Pairs are read left to right from the highest byte: 'zz' is no hex and counts as 0, '10'
    // gives 0x10 and '+f' counts as 0, so the result is 0x001000 and not the default -1.
    const TInfoFile ini = FromText("[c]\r\nx=zz10+f\r\n");
    EXPECT_EQ(ini.ReadBgr(QStringLiteral("c"), QStringLiteral("x"), -1), 0x001000);
}

TEST(InfoFileSections, ExistsHeaderAndRawText)
{
    // The text mixes a line before any header, a blank line, a header followed by text after ']',
    // a line of blanks only, an empty section and a last section with nothing under it.
    const TInfoFile ini = FromText("first line\r\n\r\n[Options]\r\nwidth=5\r\n[items] trailing\r\nCPU=x\r\n  \r\n[empty]\r\n[last]\r\n");
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("options")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("items"))); // text after ']' hides the header
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("last2")));

    // ReadHeader returns the lines before the first header; the blank line in front of [Options]
    // is not among them.
    EXPECT_EQ(ini.ReadHeader(), QStringList({QStringLiteral("first line")}));

    EXPECT_EQ(ini.ReadSection(QStringLiteral("Options")), QStringLiteral("width=5\r\n"));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("options")), QString()); // section names keep their case here
    // ReadSection finds '[items]' inside its line and returns what follows, so 'trailing' opens
    // the result, and the line of blanks before [empty] is dropped.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("items")), QStringLiteral("trailing\r\nCPU=x\r\n"));
    // An empty section and a section at the end of the text both read as a lone CR LF, not as an
    // empty string.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("empty")), QStringLiteral("\r\n"));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("last")), QStringLiteral("\r\n"));

    // With the header on the very first line there are no header lines, and the section text
    // starts right after the header.
    const TInfoFile top = FromText("[items]\r\nA=1\r\n");
    EXPECT_EQ(top.ReadSection(QStringLiteral("items")), QStringLiteral("A=1\r\n"));
    EXPECT_TRUE(top.ReadHeader().isEmpty());
}

TEST(InfoFileSections, SectionValuesJoinContinuationsAndDropComments)
{
    // A trailing backslash joins the next line that is neither blank nor a comment, and '#' marks
    // a comment only as the first character. LAST ends the section on a backslash with nothing to
    // join and is left out of the values.
    const TInfoFile ini = FromText("[items]\r\n"
                                   "CPU=interval:5,\\\r\n"
                                   "# a comment inside the continuation\r\n"
                                   "\r\n"
                                   "display:%1\r\n"
                                   " # not a comment: '#' is not first\r\n"
                                   "HOST\r\n"
                                   "LAST=open,\\\r\n");
    const QStringList values = ini.ReadSectionValues(QStringLiteral("items"));
    EXPECT_EQ(values, QStringList({QStringLiteral("CPU=interval:5,display:%1"),
                                   QStringLiteral(" # not a comment: '#' is not first"), QStringLiteral("HOST")}));
    // A list passed in is appended to and not replaced: one kept entry plus three values makes 4.
    QStringList appended{QStringLiteral("kept")};
    ini.ReadSectionValues(QStringLiteral("items"), &appended);
    EXPECT_EQ(appended.size(), 4);
    ini.ReadSectionValues(QStringLiteral("items"), nullptr); // no list: nothing happens
}

TEST(InfoFileSections, MoreThanAThousandEntriesIsAnError)
{
    QByteArray text = "[items]\r\n";
    // Exactly MaxSectionEntries lines are accepted. One more makes ReadSectionValues throw
    // TSectionTooLarge instead of cutting the list.
    for (int i = 0; i < TInfoFile::MaxSectionEntries; ++i)
        text += "COMMENT=" + QByteArray::number(i) + "\r\n";
    EXPECT_EQ(FromText(text).ReadSectionValues(QStringLiteral("items")).size(), TInfoFile::MaxSectionEntries);
    text += "COMMENT=one too many\r\n";
    EXPECT_THROW(FromText(text).ReadSectionValues(QStringLiteral("items")), TSectionTooLarge);
}

TEST(InfoFileText, LineEndsAndByteOrderMark)
{
    QTemporaryDir dir;
    struct Case { const char *name; QByteArray bytes; };
    // Every on-disk form must come out as the same CR LF text with the byte-order mark removed and
    // a final line end added. lines() then ends in an empty string because the text ends with a
    // line break.
    const Case cases[] = {
        {"crlf", "[o]\r\na=1\r\nb=2\r\n"},
        {"lf", "[o]\na=1\nb=2\n"},
        {"cr", "[o]\ra=1\rb=2\r"},
        {"mixed, no final line end", "[o]\r\na=1\nb=2"},
        {"bom", "\xEF\xBB\xBF[o]\r\na=1\r\nb=2\r\n"},
    };
    for (const Case &c : cases) {
        const TInfoFile ini(WriteTextFile(dir, QStringLiteral("t.ini"), c.bytes));
        EXPECT_EQ(ini.text(), QStringLiteral("[o]\r\na=1\r\nb=2\r\n")) << c.name;
        EXPECT_EQ(ini.lines(), QStringList({QStringLiteral("[o]"), QStringLiteral("a=1"), QStringLiteral("b=2"), QString()})) << c.name;
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("o"), QStringLiteral("b"), 0), 2) << c.name;
    }
    // The resource form splits at CR LF only and keeps a byte-order mark as a character.
    const TInfoFile lf = FromText("[o]\na=1\n");
    // With bare LF the whole text is one line, so key a is never found.
    EXPECT_EQ(lf.lines().size(), 1);
    EXPECT_FALSE(lf.StringExists(QStringLiteral("o"), QStringLiteral("a")));
    EXPECT_EQ(FromText("\xEF\xBB\xBF[o]\r\n").lines().first(), QStringLiteral("\ufeff[o]"));
}

TEST(InfoFileText, MissingAndEmptyFilesReadAsEmpty)
{
    // A path that cannot be opened gives no lines, and every read returns its default; an empty
    // file reads the same way.
    const TInfoFile missing(QStringLiteral("/nonexistent/orvane-test.ini"));
    EXPECT_TRUE(missing.lines().isEmpty());
    EXPECT_EQ(missing.ReadString(QStringLiteral("o"), QStringLiteral("a"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_FALSE(missing.SectionExists(QStringLiteral("o")));
    QTemporaryDir dir;
    EXPECT_TRUE(TInfoFile(WriteTextFile(dir, QStringLiteral("e.ini"), QByteArray())).lines().isEmpty());
}

TEST(InfoFileText, InvalidUtf8BecomesReplacementCharacterWithAWarning)
{
    QTemporaryDir dir;
    TLogCapture log;
    // Each invalid byte becomes U+FFFD while the valid multi-byte text on the next line decodes
    // normally, and a warning naming invalid UTF-8 is logged.
    const TInfoFile ini(WriteTextFile(dir, QStringLiteral("bad.ini"), "[o]\r\na=x\xff\xfey\r\nb=\xc3\xa9\r\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("o"), QStringLiteral("a"), QString()), QStringLiteral("x\ufffd\ufffdy"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("o"), QStringLiteral("b"), QString()), QStringLiteral("\u00e9"));
    EXPECT_TRUE(log.text().contains(QStringLiteral("Invalid UTF-8"))) << log.text().toStdString();
}

TEST(InfoFileText, FoldingDoesNotShiftPositions)
{
    // U+0130 lower-cases to two characters; a search on a lower-cased copy would cut the
    // include name one character off.
    QTemporaryDir dir;
    WriteTextFile(dir, QStringLiteral("inc.ini"), "[inc]\r\nv=1\r\n");
    const QString cwd = QDir::currentPath();
    // The include name is relative, so the directory is switched only for the load and restored at
    // once; later reads work on the joined text.
    QDir::setCurrent(dir.path());
    const TInfoFile ini(WriteTextFile(dir, QStringLiteral("m.ini"), "[o]\r\nt=\xc4\xb0\xc4\xb0\r\nINCLUDE=inc.ini\r\n"));
    QDir::setCurrent(cwd);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("inc"), QStringLiteral("v"), 0), 1);
    // The header is found although the name is asked for in upper case, so SectionExists compares
    // without case.
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("INC")));
}

// Runs each include test from the config/include fixture directory, so relative names like
// main.ini resolve there. TearDown restores the previous directory so later tests are not
// affected.
class InfoFileIncludes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_cwd = QDir::currentPath();
        QDir::setCurrent(FixturePath(QStringLiteral("config/include")));
    }
    void TearDown() override { QDir::setCurrent(m_cwd); }
    QString m_cwd;
};

TEST_F(InfoFileIncludes, DirectiveIsReplacedByTheFileAnywhereOnItsLine)
{
    const TInfoFile ini(QStringLiteral("main.ini"));
    // Text before the directive stays in front of the included header on the same line, and the
    // included text is then part of the single text that every search works on.
    EXPECT_EQ(ini.text(), QStringLiteral("[options]\r\nwidth=300\r\nbefore [items]\r\nCPU=interval:2\r\n\r\nafter=1\r\n"));
    // The header landed after "before " on its line: the text searches find it, the key
    // search (whole header lines only) does not.
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("items")));
    EXPECT_FALSE(ini.StringExists(QStringLiteral("items"), QStringLiteral("CPU")));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("items")), QStringLiteral("CPU=interval:2\r\n\r\nafter=1\r\n"));
}

TEST_F(InfoFileIncludes, MissingFileLosesOnlyTheDirective)
{
    QTemporaryDir dir;
    TLogCapture log;
    const QString main = WriteTextFile(dir, QStringLiteral("m.ini"), "[o]\nkeep include=nothere.ini\nb=2\ninclude=" + dir.path().toUtf8() + "\n");
    const TInfoFile ini(main);
    EXPECT_EQ(ini.text(), QStringLiteral("[o]\r\nkeep \r\nb=2\r\n\r\n"));
    // Each directive that named nothing readable is reported with its file and line.
    const QString from = QFileInfo(main).canonicalFilePath();
    // The message gives the absolute path of the missing name, then the canonical path of the
    // including file and the line number.
    EXPECT_TRUE(log.text().contains(QStringLiteral("include= of %1 left out (%2 line 2): no such file")
                                        .arg(QFileInfo(QStringLiteral("nothere.ini")).absoluteFilePath(), from)))
        << log.text().toStdString();
    EXPECT_TRUE(log.text().contains(QStringLiteral("include= of %1 left out (%2 line 4): not a regular file").arg(dir.path(), from)))
        << log.text().toStdString();
}

TEST_F(InfoFileIncludes, ACycleIsCutAndLogged)
{
    TLogCapture log;
    // The values show loop_a's lines around loop_b's with no second copy of loop_a, and the
    // refused include is logged.
    const TInfoFile ini(QStringLiteral("loop_a.ini"));
    // loop_a -> loop_b -> (loop_a again: left out)
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("items")),
              QStringList({QStringLiteral("HOST=text:a"), QStringLiteral("DATETIME=text:b"), QStringLiteral("USER=text:a-end")}));
    EXPECT_TRUE(log.text().contains(QStringLiteral("includes itself"))) << log.text().toStdString();

    QTemporaryDir dir;
    // A file that includes itself by absolute path keeps its own lines and loses only the
    // directive, which leaves an empty line behind.
    const TInfoFile self(WriteTextFile(dir, QStringLiteral("self.ini"),
                                       "[o]\r\na=1\r\ninclude=" + dir.filePath(QStringLiteral("self.ini")).toUtf8() + "\r\n"));
    EXPECT_EQ(self.text(), QStringLiteral("[o]\r\na=1\r\n\r\n"));
}

TEST_F(InfoFileIncludes, DeepChainStopsAtTheDepthLimit)
{
    QTemporaryDir dir;
    // File i holds v<i>=1 and includes file i+1, so with d0 at depth 0 the key v at
    // MaxIncludeDepth is the deepest that may appear. The five extra files prove the chain is cut
    // and does not simply run out.
    const int files = TInfoFile::MaxIncludeDepth + 5;
    for (int i = 0; i < files; ++i)
        WriteTextFile(dir, QStringLiteral("d%1.ini").arg(i),
                      "v" + QByteArray::number(i) + "=1\r\ninclude=" + dir.filePath(QStringLiteral("d%1.ini").arg(i + 1)).toUtf8() + "\r\n");
    const TInfoFile ini(dir.filePath(QStringLiteral("d0.ini")));
    EXPECT_TRUE(ini.text().contains(QStringLiteral("v%1=1").arg(TInfoFile::MaxIncludeDepth)));
    EXPECT_FALSE(ini.text().contains(QStringLiteral("v%1=1").arg(TInfoFile::MaxIncludeDepth + 1)));
}

TEST_F(InfoFileIncludes, FanOutStopsAtTheFileLimitAndSaysWhere)
{
    // Nine files, each including the next eight times: 8^8 reads without a bound. Depth first,
    // the budget of included files runs out at the fourth include of fan8.ini (line 5).
    TLogCapture log;
    const TInfoFile ini(QStringLiteral("fan1.ini"));
    // One COMMENT from fan1 plus one from each of MaxIncludedFiles includes, while files() holds
    // nine entries, one for each file that was read.
    EXPECT_EQ(ini.text().count(QStringLiteral("COMMENT=text:fan")), 1 + TInfoFile::MaxIncludedFiles);
    EXPECT_TRUE(ini.text().startsWith(QStringLiteral("[items]\r\nCOMMENT=text:fan1\r\nCOMMENT=text:fan2\r\n")));
    EXPECT_EQ(ini.files().size(), 9);
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("items")).size(), 1 + TInfoFile::MaxIncludedFiles);
    const QString where = QFileInfo(QStringLiteral("fan8.ini")).canonicalFilePath() + QStringLiteral(" line 5");
    // The stop is logged once only, at the canonical path of fan8.ini and the line of the
    // directive where the budget ran out.
    EXPECT_EQ(log.text().count(QStringLiteral("include= stopped at ")), 1) << log.text().toStdString();
    EXPECT_TRUE(log.text().contains(where)) << log.text().toStdString();
}

TEST_F(InfoFileIncludes, BytesReadAreBounded)
{
    // A file of just over half the budget fits once; the second include of it is left out
    // whole, and so is everything included after it.
    QTemporaryDir dir;
    const QByteArray line(1023, 'x');
    QByteArray big = "[big]\r\n";
    // Each added line is '#', 1023 'x' and CR LF, 1026 bytes. Lines are added until the file is
    // larger than half of MaxReadBytes, so two copies can never both fit.
    while (big.size() <= TInfoFile::MaxReadBytes / 2)
        big += "#" + line + "\r\n";
    WriteTextFile(dir, QStringLiteral("big.ini"), big);
    WriteTextFile(dir, QStringLiteral("small.ini"), "small=1\r\n");
    const QByteArray bigName = dir.filePath(QStringLiteral("big.ini")).toUtf8();
    TLogCapture log;
    const TInfoFile ini(WriteTextFile(dir, QStringLiteral("m.ini"),
                                      "[o]\r\ninclude=" + bigName + "\r\ninclude=" + bigName + "\r\ninclude="
                                          + dir.filePath(QStringLiteral("small.ini")).toUtf8() + "\r\nlast=1\r\n"));
    // Only one [big] lands, and small.ini is refused too because it comes after the cut. last=1
    // still ends the text, so the including file's own lines go on being read.
    EXPECT_EQ(ini.text().count(QStringLiteral("[big]")), 1);
    EXPECT_FALSE(ini.text().contains(QStringLiteral("small=1")));
    EXPECT_TRUE(ini.text().endsWith(QStringLiteral("\r\n\r\n\r\nlast=1\r\n")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("include= stopped at %1 line 3").arg(QFileInfo(dir.filePath(QStringLiteral("m.ini"))).canonicalFilePath())))
        << log.text().left(2000).toStdString();
}

TEST(InfoFileSave, WritesUtf8LinesWithCrLf)
{
    QTemporaryDir dir;
    // The last line has no line end of its own. Save writes every line with CR LF and the UTF-8
    // bytes unchanged, and returns false when the target directory does not exist.
    const TInfoFile ini = FromText("[o]\r\na=\xc3\xa9\r\nlast");
    ASSERT_TRUE(ini.Save(dir.filePath(QStringLiteral("out.ini"))));
    EXPECT_EQ(ReadFileBytes(dir.filePath(QStringLiteral("out.ini"))), QByteArray("[o]\r\na=\xc3\xa9\r\nlast\r\n"));
    EXPECT_FALSE(ini.Save(QStringLiteral("/nonexistent-dir/x/out.ini")));
}

} // namespace
