/*
 * Tests the line and field helpers used to parse kernel text files. TTextLines iterates over the
 * lines of a byte view, splitting only at '\n' and dropping a final empty line. SplitKeyValue
 * splits at the first separator and trims both sides. LeadingNumber reads an unsigned decimal
 * after leading whitespace and leaves its output untouched on failure.
 */
#include "platform/linux/TextLines.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

// Copies each view into its own array, so the results can be compared as ordinary values.
QList<QByteArray> Lines(QByteArrayView text)
{
    QList<QByteArray> lines;
    for (const QByteArrayView line : TTextLines(text))
        lines << line.toByteArray();
    return lines;
}

} // namespace

TEST(TextLines, LinesWithoutTheirEnds)
{
    struct Case
    {
        QByteArray text;
        QList<QByteArray> lines;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\ntwo", {"one", "two"}},
        {"\n\nthird\n", {"", "", "third"}},
        {"dos\r\n", {"dos\r"}}, // only '\n' ends a line
        {QByteArray("nul\0inside\n", 11), {QByteArray("nul\0inside", 10)}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Lines(c.text), c.lines) << c.text.toStdString();

    // A view into a larger text ends where the view ends, not at the next line end.
    const QByteArray big = "cpu 1\ncpu0 2\ncpu1 3\n";
    // The first 9 bytes are "cpu 1\ncpu", so the second line is cut where the view ends.
    EXPECT_EQ(Lines(QByteArrayView(big).first(9)), (QList<QByteArray>{"cpu 1", "cpu"}));
    // Bytes 6 to 12 are "cpu0 2\n", which gives exactly one line.
    EXPECT_EQ(Lines(QByteArrayView(big).sliced(6, 7)), (QList<QByteArray>{"cpu0 2"}));
}

TEST(TextLines, KeyValueSplitting)
{
    struct Case
    {
        const char *line;
        char separator;
        bool ok;
        const char *key;
        const char *value;
    } cases[] = {
        {"MemTotal:       16384 kB", ':', true, "MemTotal", "16384 kB"},
        {"model name\t: Intel(R) Core(TM)", ':', true, "model name", "Intel(R) Core(TM)"},
        {"VmSwap:\t      64 kB", ':', true, "VmSwap", "64 kB"},
        {"flags\t\t:", ':', true, "flags", ""},
        {"Time: 12:30", ':', true, "Time", "12:30"}, // the first separator splits
        {"pgfault 123456", ' ', true, "pgfault", "123456"},
        {"SERVER_ADDRESS=10.0.0.1", '=', true, "SERVER_ADDRESS", "10.0.0.1"},
        {"no separator", ':', false, "", ""},
        {"", ' ', false, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        QByteArrayView key, value;
        ASSERT_EQ(SplitKeyValue(c.line, c.separator, key, value), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(key, QByteArrayView(c.key));
        EXPECT_EQ(value, QByteArrayView(c.value));
    }
}

TEST(TextLines, LeadingNumbers)
{
    struct Case
    {
        const char *text;
        bool ok;
        quint64 value;
    } cases[] = {
        {"16384 kB", true, 16384},
        {" \t42", true, 42},
        {"7x", true, 7},
        {"18446744073709551615", true, 18446744073709551615ull},
        {"kB", false, 0},
        {"-1", false, 0},
        {"", false, 0},
    };
    for (const Case &c : cases) {
        // Starts at 99 so the test can show that a failed parse leaves the value as it was.
        quint64 v = 99;
        EXPECT_EQ(LeadingNumber(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 99u) << c.text;
    }
}
