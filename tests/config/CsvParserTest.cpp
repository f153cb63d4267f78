/*
 * Tests ParseCsv: how one record is split into fields, how a header row becomes titles while rows
 * are appended to what is already there, and the TCsvError messages. Rows turns the parsed data
 * into plain strings and checks that each value is text.
 */
#include "config/CsvParser.h"
#include "core/SharedState.h"

#include <gtest/gtest.h>

namespace {

QList<QStringList> Rows(const TDataArray &rows)
{
    QList<QStringList> out;
    for (const TVarArray &r : rows) {
        QStringList l;
        for (const Variant &v : r) {
            EXPECT_TRUE(v.isString());
            l << v.toString();
        }
        out << l;
    }
    return out;
}

struct CsvCase
{
    const char *name;
    QString text;
    int fieldCount;
    QList<QStringList> expected;
};

TEST(CsvParser, Records)
{
    // Fields missing up to a given count are filled with this text.
    const QString na = TextStrings()->noresults;
    const CsvCase cases[] = {
        {"blanks around fields", QStringLiteral("a, b ,c\r\n"), 0, {{"a", "b", "c"}}},
        {"quoted with doubled quotes", QStringLiteral("\"x, \"\"y\"\"\"\n"), 0, {{"x, \"y\""}}},
        {"quoted keeps blanks and line ends", QStringLiteral("\" a\r\nb \",c\n"), 0, {{" a\r\nb ", "c"}}},
        {"two delimiters make no empty field", QStringLiteral("a,,b\n"), 0, {{"a", "b"}}},
        {"filled to the field count", QStringLiteral("a,,b\n"), 3, {{"a", "b", na}}},
        {"cut to the field count", QStringLiteral("a,b,c,d\n"), 2, {{"a", "b"}}},
        {"quote ends a field", QStringLiteral("\"ab\"cd\n"), 0, {{"ab", "cd"}}},
        {"empty lines and CR LF vanish", QStringLiteral("\r\n\r\na\r\n\r\nb\r\n"), 0, {{"a"}, {"b"}}},
        {"quoted field then line end", QStringLiteral("\"a\"\nb\n"), 0, {{"a"}, {"b"}}},
        {"last record without line end is lost", QStringLiteral("a\nb"), 0, {{"a"}}},
        {"code 0 is skipped", QStringLiteral("a") + QChar(0) + QStringLiteral("b\n"), 0, {{"ab"}}},
        {"tabs are blanks", QStringLiteral("\ta\t,\tb\n"), 0, {{"a", "b"}}},
    };
    for (const CsvCase &c : cases) {
        // Titles start non-empty to show they are cleared when no header is read.
        TStringArray titles{QStringLiteral("old")};
        TDataArray rows;
        ParseCsv(c.text, c.fieldCount, QLatin1Char(','), false, titles, rows);
        EXPECT_TRUE(titles.isEmpty()) << c.name;
        EXPECT_EQ(Rows(rows), c.expected) << c.name;
    }
}

TEST(CsvParser, HeaderGivesTitlesAndRowsAreAppended)
{
    TStringArray titles;
    TDataArray rows{TVarArray{Variant(QStringLiteral("earlier"))}};
    ParseCsv(QStringLiteral("Name,Size\r\nx,1\r\ny,2\r\n"), 0, QLatin1Char(','), true, titles, rows);
    EXPECT_EQ(titles, QStringList({QStringLiteral("Name"), QStringLiteral("Size")}));
    EXPECT_EQ(Rows(rows), (QList<QStringList>{{"earlier"}, {"x", "1"}, {"y", "2"}}));
}

struct ErrorCase
{
    const char *name;
    QString text;
    const char *message;
    int rowsBefore;
};

TEST(CsvParser, Errors)
{
    // 8192 characters in one field is too long; the check after the loop shows 8191 still parses.
    const QString longField(8192, QLatin1Char('x'));
    // Line numbers start at 0 and skip empty lines: in "a\n\nb\n,c\n" the failing line is number
    // 2, after records a and b.
    const ErrorCase cases[] = {
        {"delimiter first", QStringLiteral(",a\n"), "Error in line: 0. New line can not start with Delimiter", 0},
        {"delimiter first after two records", QStringLiteral("a\n\nb\n,c\n"), "Error in line: 2. New line can not start with Delimiter", 2},
        {"field too long", QStringLiteral("ok\n") + longField + QStringLiteral("\n"), "Error in line: 1. Field data too long", 1},
    };
    for (const ErrorCase &c : cases) {
        TStringArray titles;
        TDataArray rows;
        try {
            ParseCsv(c.text, 0, QLatin1Char(','), false, titles, rows);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const TCsvError &e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        // Records parsed before the error stay in rows.
        EXPECT_EQ(rows.size(), c.rowsBefore) << c.name;
    }
    // 8191 characters are still one field.
    TStringArray titles;
    TDataArray rows;
    ParseCsv(QString(8191, QLatin1Char('y')) + QStringLiteral("\n"), 0, QLatin1Char(','), false, titles, rows);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toString().size(), 8191);
}

} // namespace
