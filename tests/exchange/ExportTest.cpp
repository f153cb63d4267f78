/*
 * Tests turning configuration items into exported text through templates. EscapeExportText escapes
 * a value for the format named by an extension, and StyleExportText wraps it in the item's style
 * tags. BuildExport repeats the template part between the orv-items markers once per row, and
 * ExportToFile writes the result to a new temporary file. CopyTemplates seeds a template folder.
 * Line builds the items, the ExportFileTest fixture keeps templates in a temporary directory, and
 * every expectation is an exact string, so any change to escaping, marker matching or row
 * selection shows up as a mismatch.
 */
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

// Builds an active item whose RawData.Text holds the label lines and Results the value lines;
// style defaults to 0, so no style tags are added unless the caller passes style bits.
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
        {"&amp; &#233; &#x41; &nbsp", "htm", "&amp; &amp;#233; &amp;#x41; &amp;nbsp"},
        // Only XML's five predefined entities stay references; everything else is data.
        {"&lt;&gt;&amp;&quot;&apos;", "xml", "&lt;&gt;&amp;&quot;&apos;"},
        {"&copy; &#1; &#0; &#x1; &#65; &Amp; &lt", "xml", "&amp;copy; &amp;#1; &amp;#0; &amp;#x1; &amp;#65; &amp;Amp; &amp;lt"},
        {"&#1;", "html", "&amp;#1;"},
        {"&#1;", "txt", "&#1;"},
        {"say \"hi\" 'x'", "xml", "say &quot;hi&quot; &#39;x&#39;"},
        {"\\&amp;", "xml", "&amp;amp;"},
        {"a{b}\\", "rtf", "a\\{b\\}\\\\"},
        {"é€", "rtf", "\\u233?\\u8364?"},
        {"<b>&", "txt", "<b>&"},
    };
    // The streamed text and extension name the failing case in the test output.
    for (const Case &c : cases)
        EXPECT_EQ(EscapeExportText(QString::fromUtf8(c.text), c.ext), QString::fromUtf8(c.want)) << c.text << " " << c.ext;
}

// Characters XML 1.0 cannot carry (controls other than tab, line feed and CR, U+FFFE, U+FFFF,
// surrogates without their partner) become U+FFFD in HTML and XML; plain text keeps them.
TEST(Export, CharactersXmlCannotCarryAreReplaced)
{
    // high and low are the two halves of one surrogate pair; bad is U+FFFD, which each character
    // XML cannot carry is replaced with.
    const QChar high(0xD83D), low(0xDE00), bad(0xFFFD);
    struct Case { QString text; QString want; };
    // 0x7F is kept because XML 1.0 allows it. Halves split by "y" or given in the wrong order are
    // each lone, so each one is replaced on its own.
    const Case cases[] = {
        {QString("a") + QChar(0x01) + "b" + QChar(0x1F) + QChar(0x7F) + "\t\r\n", QString("a") + bad + "b" + bad + QChar(0x7F) + "\t\r\n"},
        {QString(QChar(0)) + QChar(0xFFFE) + QChar(0xFFFF), QString(bad) + bad + bad},
        {QString("x") + high + "y" + low, QString("x") + bad + "y" + bad},
        {QString(low) + high, QString(bad) + bad},
        {QString(high) + low + "é", QString(high) + low + "é"}, // a whole pair is one character
    };
    // Every case runs for both xml and html, and then txt must return the input unchanged.
    for (const Case &c : cases) {
        for (const char *ext : {"xml", "html"})
            EXPECT_EQ(EscapeExportText(c.text, ext), c.want) << ext << " " << c.text.toStdString();
        EXPECT_EQ(EscapeExportText(c.text, "txt"), c.text);
    }
}

TEST(Export, StylesWrapInOrder)
{
    // All three style bits are set, so the test shows how the tags nest: bold innermost, underline
    // outermost.
    const TConfigItem item = Line("CPU", "cpu", {}, {}, StyleBold | StyleItalic | StyleUnderline);
    EXPECT_EQ(StyleExportText(item, "x", "html"), "<u><i><b>x</b></i></u>");
    // RTF opens the tags in the same order as HTML and closes them innermost first; XML gets no
    // style tags at all.
    EXPECT_EQ(StyleExportText(item, "x", "rtf"), "\\ul \\i \\b x\\b0 \\i0 \\ulnone ");
    EXPECT_EQ(StyleExportText(item, "x", "xml"), "x");
}

TEST(Export, RowsFilterAndItemKinds)
{
    // A COMMENT row takes its label from Desc, not from RawData.
    TConfigItem comment = Line("COMMENT", "note", {}, {});
    comment.Desc = "A & B";
    // For a wide item, RawData.Text is ignored and each Results entry becomes a row of its own,
    // with the value put where the label goes.
    TConfigItem wide = Line("TEXT", "wide", {"ignored"}, {"w1", "w2"});
    wide.Wide = true;
    // Hidden and inactive items give no rows, and the expected output shows that BUTTON gives none
    // either.
    TConfigItem hidden = Line("HOST", "hid", {"H"}, {"h"});
    hidden.Hidden = 1;
    TConfigItem inactive = Line("HOST", "off", {"O"}, {"o"});
    inactive.Active = false;
    const TConfigArray items{Line("CPU", "cpu", {"CPU", ""}, {"5%", "core <2>"}), Line("CPU", "cpu2", {"CPU2"}, {"9%"}),
                             comment, wide, hidden, inactive, Line("BUTTON", "btn", {"B"}, {"b"})};

    QString out;
    // For an ordinary item the value replaces <ORV-DISPLAY> whatever its case, but only the first
    // <orv-text> is replaced and the second stays. %chart% is removed, and html escapes "core
    // <2>". The CPU item has two text and two result lines, so it gives two rows, the second with
    // an empty label.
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

    // The filter holds uids: "cpu2" is dropped even though it starts with "cpu". The filter block
    // and the newline after it do not reach the output, and "CPU;;" comes from the two rows of the
    // cpu item.
    ASSERT_TRUE(BuildExport("<orv-filter>cpu,note</orv-filter>\n<orv-items><orv-text>;</orv-items>", "txt", items, out));
    EXPECT_EQ(out, "CPU;;A & B;");

    // An orv-items section without a closing marker makes BuildExport return false.
    EXPECT_FALSE(BuildExport("no markers <orv-items>", "txt", items, out));
}

class ExportFileTest : public ::testing::Test
{
protected:
    // Writes the template into the fixture's directory and returns its path; reusing a name
    // overwrites the earlier template.
    QString Template(const QString &name, const QByteArray &text)
    {
        const QString path = dir.filePath(name);
        WriteFileBytes(path, text);
        return path;
    }
    // Export files go to the system temporary folder, outside the QTemporaryDir, so each one is
    // removed here by hand.
    void TearDown() override
    {
        for (const QString &f : written)
            QFile::remove(f);
    }
    // ExportToFile returns an empty path when it fails, so only real files are recorded for
    // removal.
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

// Reads the whole document with QXmlStreamReader and, on failure, writes "line:column message"
// into *error, which is only touched when there is an error.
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
    // The bold style wraps both the label cell and the value cell, and "<" in the value is escaped
    // because the template's extension is html.
    const QString out = Export(Template("report.html", "<table><orv-items><tr><td><orv-text></td><td><orv-display></td></tr></orv-items></table>"), items);
    ASSERT_FALSE(out.isEmpty());
    const QFileInfo fi(out);
    // The file must be in the system temporary folder, start with "tmp", keep the template's
    // suffix and have mode 0600.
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
    // A section that is never closed and a template that does not exist both give an empty path,
    // and so no file.
    EXPECT_TRUE(Export(Template("bad.txt", "<orv-items> only"), {}).isEmpty());
    EXPECT_TRUE(Export(dir.filePath("absent.txt"), {}).isEmpty());
}

// The sample templates give well-formed documents even for awkward values.
TEST_F(ExportFileTest, SampleTemplatesGiveWellFormedXmlAndHtml)
{
    // ORVANE_SOURCE_DIR is a compile definition that points the test at the sample templates kept
    // in the source tree.
    const QString samples = QStringLiteral(ORVANE_SOURCE_DIR "/packaging/sample-templates");
    // The values hold "&", quotes, a tag, an already escaped "&amp;", a doubled "&&" and a control
    // character, which together cover each escaping rule the samples must survive.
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
    // RTF and text samples are only required to produce a file, not to parse.
    for (const char *name : {"report.rtf", "report.txt"})
        EXPECT_FALSE(Export(samples + "/" + name, items).isEmpty()) << name;
}

// Values that look like references or hold characters XML cannot carry still give a document
// that parses, and read back as the data they were.
TEST_F(ExportFileTest, HostileValuesGiveWellFormedDocuments)
{
    // The value mixes reference-like text, a lone "&", U+FFFE, a control character, a lone
    // surrogate, marker text and a CDATA terminator.
    const QString hostile = QString("&copy; &#1; &#0; &#x0; &#65; &bogus &") + QChar(0xFFFE) + QChar(0x01) + QChar(0xD800) +
                            " <orv-items></orv-items> ]]> &lt;";
    // The reader must give back the reference-like text literally, three U+FFFD characters, and
    // "<" for "&lt;", because the five predefined XML entities pass through as references.
    const QString readBack = QString("&copy; &#1; &#0; &#x0; &#65; &bogus &") + QChar(0xFFFD) + QChar(0xFFFD) +
                             QChar(0xFFFD) + " <orv-items></orv-items> ]]> <";
    const TConfigArray items{Line("TEXT", "t", {hostile}, {hostile})};
    const QString xmlTpl = Template("hostile.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<orvane>\n<orv-items>"
                                                   "<line text=\"<orv-text>\"><value><orv-display></value></line>\n"
                                                   "</orv-items></orvane>");
    const QString samples = QStringLiteral(ORVANE_SOURCE_DIR "/packaging/sample-templates");
    for (const QString &tpl : {xmlTpl, samples + "/report.xml", samples + "/report.html"}) {
        const QString out = Export(tpl, items);
        ASSERT_FALSE(out.isEmpty()) << tpl.toStdString();
        const QByteArray bytes = ReadFileBytes(out);
        QXmlStreamReader r(bytes);
        QStringList texts;
        // Collects every "text" attribute and every non-whitespace run of character data, so both
        // the label and the value are read back.
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.attributes().hasAttribute("text"))
                texts << r.attributes().value("text").toString();
            if (r.isCharacters() && !r.isWhitespace())
                texts << r.text().toString();
        }
        EXPECT_FALSE(r.hasError()) << tpl.toStdString() << ": " << r.errorString().toStdString() << "\n" << bytes.toStdString();
        // Exactly two matches are expected: the hostile label and the hostile value, each read
        // back once.
        EXPECT_EQ(texts.count(readBack), 2) << tpl.toStdString() << "\n" << bytes.toStdString();
    }
}

// Text put into a row is never searched for markers: a value holding a marker stays as written,
// and the row template's own markers are the ones replaced.
TEST(Export, MarkersInsideValuesStayLiteral)
{
    // The first item's label and value hold markers; the second item's value holds two chart
    // placeholders.
    const TConfigArray items{Line("CPU", "cpu", {"L <orv-display> <orv-text>"}, {"V <orv-text> <orv-display> </orv-items>"}),
                             Line("CPU", "chart", {"Load"}, {"5 %chart% 6 %chart%"})};
    QString out;
    // In the first row, the template's first %chart% is removed and the second stays. In the
    // second row, the value's first %chart% is also removed, leaving "5  6 %chart%".
    ASSERT_TRUE(BuildExport("<orv-items>[<orv-text>|<orv-display>|%chart%|%chart%]\n</orv-items>", "txt", items, out));
    EXPECT_EQ(out, "[L <orv-display> <orv-text>|V <orv-text> <orv-display> </orv-items>||%chart%]\n"
                   // The display line's own chart placeholder goes, as on the screen; a second stays.
                   "[Load|5  6 %chart%||%chart%]\n");

    // Wide items and comments: the label goes into <orv-text>, the lower-case <orv-display> of
    // the template goes, whatever the value holds.
    TConfigItem wide = Line("TEXT", "wide", {}, {"w <orv-display> %CHART%"});
    wide.Wide = true;
    TConfigItem note = Line("COMMENT", "note", {}, {});
    note.Desc = "<orv-display>";
    // The wide item's " %CHART%" disappears from its value, so the chart placeholder is matched
    // without regard to case. The template's <orv-display> and %chart% both go.
    ASSERT_TRUE(BuildExport("<orv-items>(<orv-text>)<orv-display>%chart%;</orv-items>", "txt", {wide, note}, out));
    EXPECT_EQ(out, "(w <orv-display>);(<orv-display>);");
}

TEST(SampleTemplates, CopiedOnceIntoAMissingFolderOnly)
{
    QTemporaryDir dir;
    const QString source = QStringLiteral(ORVANE_SOURCE_DIR "/packaging/sample-templates");
    const QString target = dir.filePath("templates");
    // The target folder does not exist yet, so all four sample files are copied.
    ASSERT_TRUE(CopyTemplates(source, target));
    EXPECT_EQ(QDir(target).entryList(QDir::Files, QDir::Name),
              (QStringList{"report.html", "report.rtf", "report.txt", "report.xml"}));
    QFile::remove(target + "/report.txt");
    // After one file is removed, a second call returns false and does not restore it.
    EXPECT_FALSE(CopyTemplates(source, target)); // an existing folder is never touched
    EXPECT_FALSE(QFileInfo::exists(target + "/report.txt"));
}

} // namespace
