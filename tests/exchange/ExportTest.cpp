#include "exchange/Export.h"
#include "exchange/SampleTemplates.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <sys/stat.h>

namespace {

TConfigItem Line(const char *id, const char *uid, QStringList text, QStringList results, qint8 style = 0)
{
    TConfigItem item;
    item.ID = QString::fromLatin1(id);
    item.uid = QString::fromLatin1(uid);
    item.Active = true;
    item.Style = style;
    item.RawData.Text = text;
    item.RawData.Results = results;
    return item;
}

TEST(Export, EscapingPerFormat)
{
    struct Case { const char *text; const char *ext; const char *want; };
    const Case cases[] = {
        {"R&&D", "txt", "R&D"},
        {"R&&D", "html", "R&amp;D"},
        {"AT&T", "xml", "AT&amp;T"},
        {"a < b > c", "HTML", "a &lt; b &gt; c"},
        {"&amp; &#233; &#x41; &nbsp", "htm", "&amp; &#233; &#x41; &amp;nbsp"},
        {"say \"hi\" 'x'", "xml", "say &quot;hi&quot; &#39;x&#39;"},
        {"\\&amp;", "xml", "&amp;amp;"},
        {"a{b}\\", "rtf", "a\\{b\\}\\\\"},
        {"é€", "rtf", "\\u233?\\u8364?"},
        {"<b>&", "txt", "<b>&"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EscapeExportText(QString::fromUtf8(c.text), c.ext), QString::fromUtf8(c.want)) << c.text << " " << c.ext;
}

TEST(Export, StylesWrapInOrder)
{
    const TConfigItem item = Line("CPU", "cpu", {}, {}, StyleBold | StyleItalic | StyleUnderline);
    EXPECT_EQ(StyleExportText(item, "x", "html"), "<u><i><b>x</b></i></u>");
    EXPECT_EQ(StyleExportText(item, "x", "rtf"), "\\ul \\i \\b x\\b0 \\i0 \\ulnone ");
    EXPECT_EQ(StyleExportText(item, "x", "xml"), "x");
}

TEST(Export, RowsFilterAndItemKinds)
{
    TConfigItem comment = Line("COMMENT", "note", {}, {});
    comment.Desc = "A & B";
    TConfigItem wide = Line("TEXT", "wide", {"ignored"}, {"w1", "w2"});
    wide.Wide = true;
    TConfigItem hidden = Line("HOST", "hid", {"H"}, {"h"});
    hidden.Hidden = 1;
    TConfigItem inactive = Line("HOST", "off", {"O"}, {"o"});
    inactive.Active = false;
    const TConfigArray items{Line("CPU", "cpu", {"CPU", ""}, {"5%", "core <2>"}), Line("CPU", "cpu2", {"CPU2"}, {"9%"}),
                             comment, wide, hidden, inactive, Line("BUTTON", "btn", {"B"}, {"b"})};

    QString out;
    ASSERT_TRUE(BuildExport("head\n<orv-items>[<orv-text>|<ORV-DISPLAY>|<orv-text>%chart%]\n</orv-items>tail", "html",
                            items, out));
    EXPECT_EQ(out, "head\n"
                   "[CPU|5%|<orv-text>]\n"
                   "[|core &lt;2&gt;|<orv-text>]\n"
                   "[CPU2|9%|<orv-text>]\n"
                   "[A &amp; B|<ORV-DISPLAY>|<orv-text>]\n" // only the lower-case marker goes
                   "[w1|<ORV-DISPLAY>|<orv-text>]\n"
                   "[w2|<ORV-DISPLAY>|<orv-text>]\n"
                   "tail");

    ASSERT_TRUE(BuildExport("<orv-filter>cpu,note</orv-filter>\n<orv-items><orv-text>;</orv-items>", "txt", items, out));
    EXPECT_EQ(out, "CPU;;A & B;");

    EXPECT_FALSE(BuildExport("no markers <orv-items>", "txt", items, out));
}

class ExportFileTest : public ::testing::Test
{
protected:
    QString Template(const QString &name, const QByteArray &text)
    {
        const QString path = dir.filePath(name);
        WriteFileBytes(path, text);
        return path;
    }
    void TearDown() override
    {
        for (const QString &f : written)
            QFile::remove(f);
    }
    QString Export(const QString &tpl, const TConfigArray &items)
    {
        const QString out = ExportToFile(tpl, items);
        if (!out.isEmpty())
            written << out;
        return out;
    }
    QTemporaryDir dir;
    QStringList written;
};

bool WellFormed(const QByteArray &xml, QString *error)
{
    QXmlStreamReader r(xml);
    while (!r.atEnd())
        r.readNext();
    if (r.hasError())
        *error = QStringLiteral("%1:%2 %3").arg(r.lineNumber()).arg(r.columnNumber()).arg(r.errorString());
    return !r.hasError();
}

TEST_F(ExportFileTest, WritesAnOwnerOnlyTemporaryFileWithTheTemplatesExtension)
{
    const TConfigArray items{Line("CPU", "cpu", {"Load"}, {"5 < 6"}, StyleBold)};
    const QString out = Export(Template("report.html", "<table><orv-items><tr><td><orv-text></td><td><orv-display></td></tr></orv-items></table>"), items);
    ASSERT_FALSE(out.isEmpty());
    const QFileInfo fi(out);
    EXPECT_EQ(fi.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(fi.fileName().startsWith("tmp"));
    EXPECT_EQ(fi.suffix(), "html");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFileBytes(out), "<table><tr><td><b>Load</b></td><td><b>5 &lt; 6</b></td></tr></table>");

    // Two exports never share a file.
    EXPECT_NE(Export(Template("report.html", "<orv-items>x</orv-items>"), items), out);
}

TEST_F(ExportFileTest, MissingMarkersOrTemplateWriteNothing)
{
    EXPECT_TRUE(Export(Template("bad.txt", "<orv-items> only"), {}).isEmpty());
    EXPECT_TRUE(Export(dir.filePath("absent.txt"), {}).isEmpty());
}

// The sample templates give well-formed documents even for awkward values.
TEST_F(ExportFileTest, SampleTemplatesGiveWellFormedXmlAndHtml)
{
    const QString samples = QStringLiteral(ORVANE_SOURCE_DIR "/packaging/sample-templates");
    const TConfigArray items{Line("HOST", "host", {"Company"}, {"AT&T \"quoted\" <tag> &amp;"}, StyleBold),
                             Line("TEXT", "t", {"R&&D"}, {"é\x01"})};
    for (const char *name : {"report.xml", "report.html"}) {
        const QString out = Export(samples + "/" + name, items);
        ASSERT_FALSE(out.isEmpty()) << name;
        const QByteArray bytes = ReadFileBytes(out);
        QString error;
        EXPECT_TRUE(WellFormed(bytes, &error)) << name << ": " << error.toStdString() << "\n" << bytes.toStdString();
        EXPECT_TRUE(bytes.contains("AT&amp;T &quot;quoted&quot; &lt;tag&gt; &amp;")) << name;
        EXPECT_TRUE(bytes.contains("R&amp;D")) << name;
    }
    for (const char *name : {"report.rtf", "report.txt"})
        EXPECT_FALSE(Export(samples + "/" + name, items).isEmpty()) << name;
}

TEST(SampleTemplates, CopiedOnceIntoAMissingFolderOnly)
{
    QTemporaryDir dir;
    const QString source = QStringLiteral(ORVANE_SOURCE_DIR "/packaging/sample-templates");
    const QString target = dir.filePath("templates");
    ASSERT_TRUE(CopyTemplates(source, target));
    EXPECT_EQ(QDir(target).entryList(QDir::Files, QDir::Name),
              (QStringList{"report.html", "report.rtf", "report.txt", "report.xml"}));
    QFile::remove(target + "/report.txt");
    EXPECT_FALSE(CopyTemplates(source, target)); // an existing folder is never touched
    EXPECT_FALSE(QFileInfo::exists(target + "/report.txt"));
}

} // namespace
