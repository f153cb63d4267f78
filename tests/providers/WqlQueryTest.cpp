/*
 * Tests the WQL parser and LIKE matcher through ParseWql, ItemQueryText, WqlLike and
 * IsValidLikePattern. Operand, Condition and Describe turn a parsed WqlQuery back into one
 * canonical string, so each table case compares a single line. In that string, literals carry a
 * type tag, strings are single-quoted and every condition node is parenthesized to show
 * precedence. Accepted queries must leave the error text as it was, and rejected ones must set it
 * to "Invalid query". Further tests check that very deep nesting is refused without a crash and
 * that LIKE over many wildcards finishes quickly.
 */
#include "providers/WqlQuery.h"

#include <gtest/gtest.h>

namespace {

// A property is shown by its name alone. A literal gets a type tag, so the tables can tell 1 (i1)
// from 1.0 (d1) and from a value too large for a signed integer (u18446744073709551615).
QString Operand(const WqlOperand &o)
{
    if (o.isProperty)
        return o.property;
    switch (o.literal.type()) {
    case VarType::String:
        // Single quotes are used whatever quote the query had, with no re-escaping, so the parsed
        // 'it\'s' shows as 'it's'.
        return QLatin1Char('\'') + o.literal.stringRef() + QLatin1Char('\'');
    case VarType::Boolean:
        return o.literal.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case VarType::Int64:
        return QStringLiteral("i") + QString::number(o.literal.toInt64());
    case VarType::UInt64:
        return QStringLiteral("u") + QString::number(o.literal.toUInt64());
    case VarType::Double:
        // The C locale keeps the decimal point a '.' under any test locale, and QString::number
        // gives the short form, so 1e3 shows as d1000 and .5 as d0.5.
        return QStringLiteral("d") + QString::number(o.literal.toDouble(nullptr, QLocale::c()));
    default:
        // A type not listed shows as ?, so the mismatch is visible in the failure message.
        return QStringLiteral("?");
    }
}

// The parsed condition with every node in parentheses, so the table shows the grouping.
QString Condition(const WqlCondition &c)
{
    // Indexed by int(c.op), so the order here has to follow the comparison enumerators. != comes
    // out as <>, as the table expects.
    static const char *const ops[] = {"=", "<>", "<", ">", "<=", ">=", "LIKE"};
    switch (c.kind) {
    case WqlCondition::Kind::Compare:
        return QStringLiteral("(%1 %2 %3)").arg(Operand(c.left), QLatin1String(ops[int(c.op)]), Operand(c.right));
    case WqlCondition::Kind::IsNull:
        return QStringLiteral("(%1 IS NULL)").arg(Operand(c.left));
    case WqlCondition::Kind::IsNotNull:
        return QStringLiteral("(%1 IS NOT NULL)").arg(Operand(c.left));
    case WqlCondition::Kind::And:
        return QStringLiteral("(%1 AND %2)").arg(Condition(*c.a), Condition(*c.b));
    case WqlCondition::Kind::Or:
        return QStringLiteral("(%1 OR %2)").arg(Condition(*c.a), Condition(*c.b));
    case WqlCondition::Kind::Not:
        return QStringLiteral("(NOT %1)").arg(Condition(*c.a));
    }
    // Reached only for a kind value not handled above. The empty result then makes the comparison
    // fail.
    return {};
}

// Associators queries render as "OF class.key='value' ASSOC association". Select queries render as
// the property list (or *), FROM and the class, with WHERE and the condition added when there is
// one.
QString Describe(const WqlQuery &q)
{
    if (q.kind == WqlQuery::Kind::Associators)
        return QStringLiteral("OF %1.%2='%3' ASSOC %4").arg(q.className, q.keyProperty, q.keyValue, q.association);
    QString s = (q.allProperties ? QStringLiteral("*") : q.properties.join(QLatin1Char(','))) + QStringLiteral(" FROM ")
        + q.className;
    if (q.where)
        s += QStringLiteral(" WHERE ") + Condition(*q.where);
    return s;
}

// The cases show the expected precedence: AND binds tighter than OR, an OR chain groups from the
// left and NOT takes only the next comparison. Keywords are matched in any case, spaces, tabs and
// newlines separate tokens, and property and class names keep their case.
TEST(WqlQuery, ReadsTheGrammar)
{
    const struct
    {
        const char *text;
        const char *parsed;
    } cases[] = {
        {"select * from Win32_OperatingSystem", "* FROM Win32_OperatingSystem"},
        {"SELECT Name,Size FROM c", "Name,Size FROM c"},
        {"  Select  name , SIZE\tfrom\nC  ", "name,SIZE FROM C"},
        {"select processorqueuelength,processes  from Win32_PerfFormattedData_PerfOS_System",
         "processorqueuelength,processes FROM Win32_PerfFormattedData_PerfOS_System"},
        {"select * from c where Name like \"%eth%\"", "* FROM c WHERE (Name LIKE '%eth%')"},
        {"select * from c where a = 'x' or b = 'y' and c = 'z'",
         "* FROM c WHERE ((a = 'x') OR ((b = 'y') AND (c = 'z')))"},
        {"select * from c where (a = 'x' or b = 'y') and c = 'z'",
         "* FROM c WHERE (((a = 'x') OR (b = 'y')) AND (c = 'z'))"},
        {"select * from c where not a = 1 and b <> 2", "* FROM c WHERE ((NOT (a = i1)) AND (b <> i2))"},
        {"select * from c where a != -3 or a<=4.5 or a>=+7 or a<1e3 or a>.5",
         "* FROM c WHERE (((((a <> i-3) OR (a <= d4.5)) OR (a >= i7)) OR (a < d1000)) OR (a > d0.5))"},
        {"select * from c where a = 18446744073709551615", "* FROM c WHERE (a = u18446744073709551615)"},
        {"select * from c where x is null and y IS NOT NULL", "* FROM c WHERE ((x IS NULL) AND (y IS NOT NULL))"},
        {"select * from c where b = TRUE or b = false", "* FROM c WHERE ((b = TRUE) OR (b = FALSE))"},
        {"select * from c where n not like 'a[b-d]_%'", "* FROM c WHERE (NOT (n LIKE 'a[b-d]_%'))"},
        {"select * from c where 5 < n", "* FROM c WHERE (i5 < n)"},
        {R"(select * from c where p = 'it\'s' or p = "C:\\dir\"x")",
         R"(* FROM c WHERE ((p = 'it's') OR (p = 'C:\dir"x')))"},
        {"select * from c where p = ''", "* FROM c WHERE (p = '')"},
        {R"(ASSOCIATORS OF {Win32_DiskDrive.DeviceID="\\\\.\\PHYSICALDRIVE0"} WHERE AssocClass = Win32_DiskDriveToDiskPartition)",
         R"(OF Win32_DiskDrive.DeviceID='\\.\PHYSICALDRIVE0' ASSOC Win32_DiskDriveToDiskPartition)"},
        {"associators of { P . DeviceID = 'Disk #0, Partition #1' } where assocclass=L",
         "OF P.DeviceID='Disk #0, Partition #1' ASSOC L"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Preset so the check after parsing proves that a successful parse does not write to the
        // error text.
        QString error = QStringLiteral("untouched");
        const std::optional<WqlQuery> q = ParseWql(QString::fromUtf8(c.text), &error);
        // ASSERT leaves the whole test on the first rejected case, since Describe would otherwise
        // read an empty optional.
        ASSERT_TRUE(q.has_value());
        EXPECT_EQ(Describe(*q), QString::fromUtf8(c.parsed));
        EXPECT_EQ(error, QStringLiteral("untouched"));
    }
}

// Each text has to be refused with the one message "Invalid query". The cases cover missing parts,
// stray tokens, bad literals, LIKE with a non-text or malformed pattern, and null compared with =.
// They also cover associators queries without braces, quotes or exactly one AssocClass clause.
TEST(WqlQuery, RejectsWhatIsNotAQuery)
{
    const char *const bad[] = {
        "",
        "   ",
        "Win32_OperatingSystem",                       // no select in front
        "select * from ",                              // no class
        "select from c",
        "select * c",
        "select a, from c",
        "select a b from c",
        "select *, a from c",
        "select * from c where",
        "select * from c where a",
        "select * from c where a =",
        "select * from c where a = 'open",
        "select * from c where a = \"x\\",             // escape eats the closing quote
        "select * from c where (a = 1",
        "select * from c where a = 1)",
        "select * from c where a == 1",
        "select * from c where a = 1 and",
        "select * from c where a like b",              // the pattern is a text
        "select * from c where a like 'x[ab'",         // open set
        "select * from c where a like 5",
        "select * from c where 'x' is null",
        "select * from c where a is 5",
        "select * from c where a = null",
        "select * from c where a = 12abc",
        "select * from c where a = 1e999999",
        "select * from c; delete",
        "select * from c where a = 1 b = 2",
        "select * from c.d",
        "select * from c where a = $x",
        "select * from ../../etc/passwd",
        "select * from c where a = 'x' -- comment",
        "associators of Win32_DiskDrive.DeviceID='x'",
        "associators of {Win32_DiskDrive='x'}",
        "associators of {D.Id=x} where AssocClass = L",
        "associators of {D.Id='x'}",
        "associators of {D.Id='x'} where ResultClass = P",
        "associators of {D.Id='x'} where AssocClass = ",
        "associators of {D.Id='x'} where AssocClass = L and x = 1",
        "delete from c",
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        // Starts empty so the check shows that the parser set the message itself.
        QString error;
        EXPECT_FALSE(ParseWql(QString::fromUtf8(text), &error).has_value());
        EXPECT_EQ(error, QStringLiteral("Invalid query"));
    }
}

// Three inputs grow the parse tree 100000 levels deep: parentheses, repeated not, and an OR chain,
// which nests to the left as the grammar table shows. The test passes only if each returns no
// value and the stack survives.
TEST(WqlQuery, DeepNestingIsRefusedNotOverflowed)
{
    const QString deep = QStringLiteral("select * from c where ") + QString(100000, QLatin1Char('('))
        + QStringLiteral("a = 1") + QString(100000, QLatin1Char(')'));
    EXPECT_FALSE(ParseWql(deep).has_value());
    QString nots = QStringLiteral("select * from c where ");
    for (int i = 0; i < 100000; ++i)
        nots += QStringLiteral("not ");
    EXPECT_FALSE(ParseWql(nots + QStringLiteral("a = 1")).has_value());
    QString chain = QStringLiteral("select * from c where a = 0");
    for (int i = 0; i < 100000; ++i)
        chain += QStringLiteral(" or a = 1");
    EXPECT_FALSE(ParseWql(chain).has_value());

    // Ordinary nesting stays well inside the limit.
    QString fine = QStringLiteral("select * from c where ") + QString(50, QLatin1Char('('))
        + QStringLiteral("a = 1") + QString(50, QLatin1Char(')'));
    // 50 levels of parentheses plus an AND chain of 101 comparisons must still parse, so any depth
    // limit has to lie above these counts.
    for (int i = 0; i < 100; ++i)
        fine += QStringLiteral(" and b = 2");
    EXPECT_TRUE(ParseWql(fine).has_value());
}

// ItemQueryText joins a default query and an item's query text. With "select * from " in front, a
// bare class name parses, and so does a class followed by a where clause.
TEST(WqlQuery, ItemQueryIsSelectFollowedByQuery)
{
    const QString def = QStringLiteral("select * from ");
    const std::optional<WqlQuery> bare = ParseWql(ItemQueryText(def, QStringLiteral("Win32_OperatingSystem")));
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(Describe(*bare), QStringLiteral("* FROM Win32_OperatingSystem"));

    const std::optional<WqlQuery> filtered = ParseWql(
        ItemQueryText(def, QStringLiteral("Win32_PerfFormattedData_Tcpip_NetworkInterface where Name like \"%eth%\"")));
    ASSERT_TRUE(filtered.has_value());
    EXPECT_EQ(Describe(*filtered),
              QStringLiteral("* FROM Win32_PerfFormattedData_Tcpip_NetworkInterface WHERE (Name LIKE '%eth%')"));

    // The two options are joined as they are: a select already in the query is not taken out.
    EXPECT_FALSE(ParseWql(ItemQueryText(def, QStringLiteral("select * from Win32_Process"))).has_value());
    // A default with a property list and a double space before the class also gives a valid query.
    EXPECT_TRUE(ParseWql(ItemQueryText(QStringLiteral("select a,b  from "), QStringLiteral("c"))).has_value());
}

// % matches any run of characters, including none, and _ matches exactly one. [..] is a set that
// takes ranges and ^ for negation; ] first in a set and - last are literal. Matching ignores case,
// non-ASCII letters included (Größe against GRÖ%E), and a malformed pattern matches nothing.
TEST(WqlLike, Patterns)
{
    const struct
    {
        const char *text;
        const char *pattern;
        bool match;
    } cases[] = {
        {"eth0", "%eth%", true},
        {"ETH0", "%eth%", true},
        {"veth12ab", "%ETH%", true},
        {"wlan0", "%eth%", false},
        {"", "%", true},
        {"", "", true},
        {"a", "", false},
        {"", "_", false},
        {"abc", "a_c", true},
        {"ac", "a_c", false},
        {"abbc", "a_c", false},
        {"abc", "abc", true},
        {"abcd", "abc", false},
        {"xabc", "abc", false},
        {"abc", "a%%c", true},
        {"a%c", "a[%]c", true},
        {"abc", "a[%]c", false},
        {"a_c", "a[_]c", true},
        {"abc", "a[_]c", false},
        {"sda1", "sd[a-c]_", true},
        {"SDB2", "sd[a-c]_", true},
        {"sdd1", "sd[a-c]_", false},
        {"sdd1", "sd[^a-c]_", true},
        {"sda1", "sd[^a-c]_", false},
        {"x1", "x[0123]", true},
        {"x]", "x[]]", true},
        {"x-", "x[a-]", true},
        {"[x", "[[]x", true},
        {"Disk #0, Partition #1", "Disk #_, Partition #%", true},
        {"mississippi", "%iss%ipp%", true},
        {"mississippi", "%iss%ipx%", false},
        {"Größe", "GRÖ%E", true},
        {"anything", "x[ab", false}, // a malformed pattern matches nothing
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " LIKE " + c.pattern);
        EXPECT_EQ(WqlLike(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), c.match);
    }
    // An unclosed [ or [^ is invalid. "a[^]]" is valid because a ] straight after ^ is a member of
    // the set.
    EXPECT_FALSE(IsValidLikePattern(QStringLiteral("[")));
    EXPECT_FALSE(IsValidLikePattern(QStringLiteral("a[^")));
    EXPECT_TRUE(IsValidLikePattern(QStringLiteral("a[^]]")));
}

TEST(WqlLike, ManyWildcardsOverALongTextStayQuick)
{
    // A backtracking matcher takes exponential time here; the table matcher is linear per
    // pattern element.
    const QString text = QString(5000, QLatin1Char('a'));
    // There is no b in the text, so every way of placing the twelve a's has to be ruled out before
    // the answer is false.
    EXPECT_FALSE(WqlLike(text, QStringLiteral("%a%a%a%a%a%a%a%a%a%a%a%a%b")));
    // With a b added at the end, the last element matches there and the result is true.
    EXPECT_TRUE(WqlLike(text + QLatin1Char('b'), QStringLiteral("%a%a%a%a%a%a%a%a%a%a%a%a%b")));
}

} // namespace
