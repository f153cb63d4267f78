/*
 * Checks the option-line helpers. ParseOptions splits 'key:value,key:value' text into a
 * TConfigItem's options. RewriteSetLine turns 'SET name = value' into the keyed option form, and
 * SplitItemLine separates a line's keyword from its option text. The last test chains all three in
 * the order an item line goes through them.
 */
#include "config/ItemLines.h"
#include "core/OptionStore.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

// Keeps only options with a non-empty value, in stored order, so each case compares just what the
// parser set.
Pairs StoredOptions(const TConfigItem &item)
{
    Pairs out;
    for (const TItemOption &o : item.Options) {
        if (!o.val.isEmpty())
            out.emplace_back(o.key, o.val.toString());
    }
    return out;
}

struct ParseCase
{
    const char *name;
    QString text;
    Pairs expected;
};

TEST(ParseOptions, Table)
{
    // Worked cases: a comma splits entries unless it is escaped. Text with no colon becomes a
    // single 'text' option with its escapes left as written. Whatever comes before the last comma
    // ahead of the first colon is dropped, so 'a,b:c' gives b. An escaped ampersand is doubled,
    // and a repeated key keeps its last value.
    const ParseCase cases[] = {
        {"pairs, key trimmed, value kept", QStringLiteral(" interval :3,display: %1"),
         {{"interval", "3"}, {"display", " %1"}}},
        {"escaped comma", QStringLiteral("interval:3,display:Tot: %1\\, Krnl: %2"),
         {{"interval", "3"}, {"display", "Tot: %1, Krnl: %2"}}},
        {"escaped ampersand", QStringLiteral("text:R\\&D"), {{"text", "R&&D"}}},
        {"no colon: whole text, escapes kept", QStringLiteral("Up to 100\\, really"), {{"text", "Up to 100\\, really"}}},
        {"no colon, plain comma", QStringLiteral("a,b"), {{"text", "a,b"}}},
        {"comma before the first colon", QStringLiteral("a,b:c"), {{"b", "c"}}},
        {"escaped colon is no key colon", QStringLiteral("text:a,b\\:c"), {{"text", "a"}}},
        {"escaped colon stays in the value", QStringLiteral("display:a\\:b"), {{"display", "a\\:b"}}},
        {"later colons belong to the value", QStringLiteral("query:select a:b,x:1"), {{"query", "select a:b"}, {"x", "1"}}},
        {"repeated key: last wins", QStringLiteral("x:1,x:2"), {{"x", "2"}}},
        {"trailing comma", QStringLiteral("x:1,"), {{"x", "1"}}},
        {"empty", QString(), {}},
    };
    for (const ParseCase &c : cases) {
        TConfigItem item;
        ParseOptions(item, c.text);
        EXPECT_EQ(StoredOptions(item), c.expected) << c.name;
    }
}

TEST(ParseOptions, KeepsTheFirst21Keys)
{
    QStringList parts;
    // Of the 25 keys k1 to k25 only the first 21 are kept. OptionExists finds K21 although it was
    // stored as k21.
    for (int i = 1; i <= 25; ++i)
        parts << QStringLiteral("k%1:%1").arg(i);
    TConfigItem item;
    ParseOptions(item, parts.join(QLatin1Char(',')));
    EXPECT_TRUE(OptionExists(item, QStringLiteral("K21")));
    EXPECT_FALSE(OptionExists(item, QStringLiteral("k22")));
    EXPECT_EQ(GetOption(item, QStringLiteral("k1"), Variant()).toString(), QStringLiteral("1"));
}

TEST(ItemLine, SetRewriteAndSplit)
{
    struct Case { const char *line; const char *rewritten; const char *keyword; const char *options; };
    // Only 'SET name = value' is rewritten: commas in the value are escaped, commas already
    // escaped stay, and a later '=' belongs to the value. The keyword comes out trimmed and
    // upper-cased when the line has an '=', while a bare word such as 'Host' keeps its case.
    const Case cases[] = {
        {"SET name = 5", "SET=key:name,value:5", "SET", "key:name,value:5"},
        {"set greeting = Hello, world", "SET=key:greeting,value:Hello\\, world", "SET", "key:greeting,value:Hello\\, world"},
        {"SET a = b = c", "SET=key:a,value:b = c", "SET", "key:a,value:b = c"},
        {"SET x = 1\\,5, 6", "SET=key:x,value:1\\,5\\, 6", "SET", "key:x,value:1\\,5\\, 6"}, // escaped stays
        {"SET=key:x,value:1", "SET=key:x,value:1", "SET", "key:x,value:1"},
        {"SETTINGS=1", "SETTINGS=1", "SETTINGS", "1"},
        {" cpu = interval:3", " cpu = interval:3", "CPU", "interval:3"},
        {"BEGIN-ONLOAD", "BEGIN-ONLOAD", "BEGIN-ONLOAD", ""},
        {"Host", "Host", "Host", ""},
    };
    for (const Case &c : cases) {
        const QString rewritten = RewriteSetLine(QString::fromUtf8(c.line));
        EXPECT_EQ(rewritten, QString::fromUtf8(c.rewritten)) << c.line;
        const TItemLine parts = SplitItemLine(rewritten);
        EXPECT_EQ(parts.Keyword, QString::fromUtf8(c.keyword)) << c.line;
        EXPECT_EQ(parts.Options, QString::fromUtf8(c.options)) << c.line;
    }
    // The escaped comma survives option parsing: the whole value is kept.
    TConfigItem item;
    ParseOptions(item, SplitItemLine(RewriteSetLine(QStringLiteral("SET greeting = Hello, world"))).Options);
    EXPECT_EQ(GetOption(item, QStringLiteral("value"), Variant()).toString(), QStringLiteral("Hello, world"));
}

} // namespace
