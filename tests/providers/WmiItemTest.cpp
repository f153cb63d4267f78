/*
 * Tests CollectCustomWMI, which runs an item's namespace and query options against a WqlClassSet
 * and fills the item's RawData with titles, rows and an error text. A small in-memory class set
 * with one class of three objects drives most cases. WmiItem builds the item from the "WMI"
 * template with the given options set, and Col reads one column back as text, so each expectation
 * is a plain string list. The cases cover maxrows and the rowcount column, the datetime part
 * columns, numbers turned into currency, errors and namespaces, a select prefix of the item's own,
 * user variables in the query, and one run against Linux-backed classes read from a fixture tree.
 */
#include "core/Catalogue.h"
#include "core/OptionStore.h"
#include "engine/EngineTestSupport.h"
#include "engine/UserVariables.h"
#include "providers/LinuxClasses.h"
#include "providers/ProcessTable.h"
#include "providers/WmiItem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Three objects of one class: a name, a uint32 counter, a uint64 beyond the currency range
// for one of them, a real, and two datetime properties of which the second is null on the
// first object.
class ThingClass : public WqlClass
{
public:
    QString name() const override { return QStringLiteral("Thing"); }
    // The order of this list fixes each property's index: Object::value reads the row by that
    // index, so each row in enumerate must follow the same order.
    QList<WqlProperty> properties() const override
    {
        return {{QStringLiteral("Name"), CimType::String},
                {QStringLiteral("Counter"), CimType::UInt32},
                {QStringLiteral("Big"), CimType::UInt64},
                {QStringLiteral("Ratio"), CimType::Real64},
                {QStringLiteral("Made"), CimType::DateTime},
                {QStringLiteral("Seen"), CimType::DateTime},
                {QStringLiteral("Small"), CimType::SInt16}};
    }
    // The needed list is ignored and every value is present in each row; enumeration ends early as
    // soon as visit returns false.
    void enumerate(const QList<int> &, const WqlVisit &visit) const override
    {
        // Row "a" holds the largest uint64, which is past the currency range, and a null Seen; row
        // "b" holds the largest whole currency number in Big and a null Ratio; row "c" has a null
        // Counter and a Made text that does not split into datetime parts.
        const TDataArray rows = {
            {Variant("a"), Variant(quint32(4294967295u)), Variant(quint64(18446744073709551615ull)), Variant(0.25),
             Variant("20200115093000.000000+060"), Variant::null(), Variant(qint16(-5))},
            {Variant("b"), Variant(quint32(7)), Variant(quint64(922337203685477ull)), Variant::null(),
             Variant("20211231235959.123456-300"), Variant("19991231000000.000000+000"), Variant::null()},
            {Variant("c"), Variant::null(), Variant(quint64(1)), Variant(2.5), Variant("bad"), Variant::null(), Variant(qint16(3))},
        };
        for (const TVarArray &row : rows) {
            // The object refers to the row by reference, so it is only valid inside this iteration
            // and visit must not keep it.
            const Object o(row);
            if (!visit(o))
                break;
        }
    }

private:
    class Object : public WqlObject
    {
    public:
        explicit Object(const TVarArray &row) : m_row(row) {}
        Variant value(int property) const override { return m_row.at(property); }

    private:
        const TVarArray &m_row;
    };
};

class Things : public WqlClassSet
{
public:
    const WqlClass *findClass(const QString &name) const override
    {
        // The match ignores case, so "thing" finds the class too; any other name gives null, which
        // the collector reports as "Invalid class".
        return name.compare(m_thing.name(), Qt::CaseInsensitive) == 0 ? &m_thing : nullptr;
    }
    QList<WqlAssociation> associations() const override { return {}; }

private:
    ThingClass m_thing;
};

// Options are set in the order given. A "display" option is also copied into item.Display, because
// the display decides whether a rowcount column is added; without one, the template's own display
// stays in place.
TConfigItem WmiItem(std::initializer_list<std::pair<const char *, Variant>> options)
{
    TConfigItem item = GetItemTemplate(QStringLiteral("WMI"));
    for (const auto &o : options)
        SetOption(item, QString::fromLatin1(o.first), o.second);
    if (OptionExists(item, QStringLiteral("display")))
        item.Display = OptionText(item, QStringLiteral("display"));
    return item;
}

// Column `name` of every row as text; "<empty>" for an unassigned value, "<null>" for null.
QStringList Col(const TConfigItem &item, const QString &name)
{
    // A missing column gives a one-entry list naming it, so a failed comparison shows which title
    // was absent.
    const int c = item.RawData.Titles.indexOf(name);
    if (c < 0)
        return {QStringLiteral("<no %1>").arg(name)};
    QStringList out;
    for (const TVarArray &row : item.RawData.RawValues) {
        const Variant &v = row.value(c);
        // The C locale makes reals print as "0.25" whatever the system locale is.
        out << (v.isEmpty() ? QStringLiteral("<empty>") : v.isNull() ? QStringLiteral("<null>") : v.toString(QLocale::c()));
    }
    return out;
}

TEST(WmiItem, MaxRowsAgainstThreeObjectsWithTheRowCount)
{
    const Things things;
    struct Case
    {
        const char *maxrows;
        int rows;
    } cases[] = {{"-1", 3}, {"0", 1}, {"1", 1}, {"2", 2}, {"5", 3}};
    for (const Case &c : cases) {
        // The catalogue's display asks for the row count.
        TConfigItem item = WmiItem({{"query", "Thing"}, {"maxrows", c.maxrows}});
        CollectCustomWMI(item, things);
        EXPECT_TRUE(item.RawData.LastError.isEmpty()) << c.maxrows;
        ASSERT_EQ(item.RawData.RawValues.size(), c.rows) << c.maxrows;
        // rowcount is added once, as the last title, and holds the total of matched objects (3
        // here) whatever maxrows kept.
        EXPECT_EQ(item.RawData.Titles.last(), QStringLiteral("rowcount"));
        EXPECT_EQ(item.RawData.Titles.count(QStringLiteral("rowcount")), 1);
        for (const TVarArray &row : item.RawData.RawValues) {
            // Each row has one cell per title, the rowcount cell included.
            EXPECT_EQ(row.size(), item.RawData.Titles.size());
            EXPECT_EQ(row.last().toString(), QStringLiteral("3")) << c.maxrows;
        }
    }
}

TEST(WmiItem, RowCountOnlyWhenTheDisplayAsksInAnyCase)
{
    const Things things;
    // A display of "%1" does not mention the row count, so no rowcount column is made.
    TConfigItem plain = WmiItem({{"query", "Thing"}, {"display", "%1"}});
    CollectCustomWMI(plain, things);
    EXPECT_EQ(plain.RawData.RawValues.size(), 3);
    EXPECT_FALSE(plain.RawData.Titles.contains(QStringLiteral("rowcount")));

    // "%RowCount%" finds the "rowcount" title despite the different case. The condition drops "b",
    // so the count is 2, not the 3 objects of the class.
    TConfigItem mixed = WmiItem({{"query", "Thing where Name <> 'b'"}, {"display", "%1 of %RowCount%"}});
    CollectCustomWMI(mixed, things);
    EXPECT_EQ(Col(mixed, "Name"), (QStringList{"a", "c"}));
    EXPECT_EQ(Col(mixed, "rowcount"), (QStringList{"2", "2"}));
}

TEST(WmiItem, DatetimePartsFollowEachDatetimeProperty)
{
    const Things things;
    TConfigItem item = WmiItem({{"query", "Thing"}, {"display", "%1"}});
    CollectCustomWMI(item, things);
    const QStringList &t = item.RawData.Titles;
    const qsizetype made = t.indexOf(QStringLiteral("Made"));
    ASSERT_GE(made, 0);
    // Each datetime title is directly followed by its eight part titles, in this order.
    EXPECT_EQ(t.mid(made, 9), (QStringList{"Made", "Made_year", "Made_month", "Made_day", "Made_hour", "Made_minute",
                                           "Made_second", "Made_msecond", "Made_utcoffset"}));
    const auto parts = [&](const char *prop, int row) {
        QStringList out;
        for (const char *s : {"_year", "_month", "_day", "_hour", "_minute", "_second", "_msecond", "_utcoffset"})
            out << Col(item, QString::fromLatin1(prop) + QLatin1String(s)).value(row);
        return out;
    };
    // "20200115093000.000000+060" splits into 2020, 1, 15, 9, 30 and 0, a zero fraction gives "0",
    // and the offset keeps its sign and digits as text.
    EXPECT_EQ(parts("Made", 0), (QStringList{"2020", "1", "15", "9", "30", "0", "0", "+060"}));
    // The six fraction digits "123456" fill the msecond column as written, and "-300" keeps its
    // minus sign.
    EXPECT_EQ(parts("Made", 1), (QStringList{"2021", "12", "31", "23", "59", "59", "123456", "-300"}));
    // A null datetime, and one that does not split, never show the parts of another property.
    const QStringList empty(8, QStringLiteral("<empty>"));
    // Seen is null on row 0 and Made on row 2 reads "bad"; both leave all eight parts empty rather
    // than showing values taken from elsewhere.
    EXPECT_EQ(parts("Seen", 0), empty);
    EXPECT_EQ(parts("Made", 2), empty);
    // On row 1 Seen has a value of its own, so its parts differ from Made's on the same row.
    EXPECT_EQ(parts("Seen", 1), (QStringList{"1999", "12", "31", "0", "0", "0", "0", "+000"}));
}

TEST(WmiItem, NumericValuesAsCurrency)
{
    const Things things;
    TConfigItem item = WmiItem({{"query", "Thing"}, {"display", "%1"}});
    CollectCustomWMI(item, things);
    // A uint32 keeps its full range; a null number is empty; a number past the currency range
    // is empty; the largest whole currency number still fits.
    EXPECT_EQ(Col(item, "Counter"), (QStringList{"4294967295", "7", "<empty>"}));
    // Row "a" holds the largest uint64, past the currency range, so it is empty; 922337203685477
    // on row "b" still fits.
    EXPECT_EQ(Col(item, "Big"), (QStringList{"<empty>", "922337203685477", "1"}));
    EXPECT_EQ(Col(item, "Ratio"), (QStringList{"0.25", "<empty>", "2.5"}));
    EXPECT_EQ(Col(item, "Small"), (QStringList{"-5", "<empty>", "3"}));
    for (const char *name : {"Counter", "Big", "Ratio", "Small"}) {
        const Variant &v = item.RawData.RawValues.at(0).at(item.RawData.Titles.indexOf(QString::fromLatin1(name)));
        // Every numeric cell that is not empty comes back as Currency, the real 0.25 included.
        EXPECT_TRUE(v.isEmpty() || v.type() == VarType::Currency) << name;
    }
    // Texts stay as the class gives them, null included.
    EXPECT_EQ(Col(item, "Name"), (QStringList{"a", "b", "c"}));
    // A null datetime text stays null, while null numbers above turn into empty values.
    EXPECT_EQ(Col(item, "Seen").value(0), QStringLiteral("<null>"));
}

TEST(WmiItem, ErrorsAndNamespaces)
{
    const Things things;
    struct Case
    {
        const char *ns;
        const char *query;
        const char *error;
        int rows;
    } cases[] = {
        {"", "Thing", "", 3},
        {"root\\cimv2", "Thing", "", 3},
        {"ROOT/CIMV2", "Thing", "", 3},
        {"", "Thing where", "Invalid query", 0},
        {"", "Thing where Nope = 1", "Invalid query", 0},
        {"", "Nothing", "Invalid class", 0},
        // Another namespace gives no values and no error text.
        {"root\\default", "Thing", "", 0},
        {"root\\default", "Nothing", "", 0},
    };
    for (const Case &c : cases) {
        TLogCapture log;
        TConfigItem item = WmiItem({{"namespace", c.ns}, {"query", c.query}});
        CollectCustomWMI(item, things);
        EXPECT_EQ(item.RawData.LastError, QString::fromLatin1(c.error)) << c.ns << " " << c.query;
        EXPECT_EQ(item.RawData.RawValues.size(), c.rows) << c.ns << " " << c.query;
        const QString text = log.Text();
        // Every run logs the namespace and the query exactly as the options hold them, whatever
        // its outcome.
        EXPECT_TRUE(text.contains(QStringLiteral("Namespace=%1 Query=%2").arg(QString::fromLatin1(c.ns), QString::fromLatin1(c.query))));
        if (QByteArray(c.ns) == "root\\default") {
            // An unknown namespace only logs a failed connection: no error text, no titles and no
            // rows.
            EXPECT_TRUE(text.contains(QStringLiteral("WmiConnect failed. Namespace: root\\default"))) << text.toStdString();
            EXPECT_TRUE(item.RawData.Titles.isEmpty());
        }
        if (*c.error) {
            EXPECT_TRUE(text.contains(QString::fromLatin1(c.error)));
        }
    }
}

TEST(WmiItem, ASelectOfItsOwn)
{
    const Things things;
    // The select option replaces the default prefix and the query text follows it, giving "SELECT
    // Name, Made FROM Thing WHERE Name = 'b'".
    TConfigItem item = WmiItem({{"select", "SELECT Name, Made FROM "}, {"query", "Thing WHERE Name = 'b'"}, {"display", "%1"}});
    CollectCustomWMI(item, things);
    EXPECT_EQ(item.RawData.Titles.mid(0, 2), (QStringList{"Name", "Made"}));
    // Two selected titles plus the eight parts of Made make 10; the "%1" display adds no rowcount
    // column.
    EXPECT_EQ(item.RawData.Titles.size(), 10);
    EXPECT_EQ(Col(item, "Name"), QStringList{"b"});
}

TEST(WmiItem, UserVariablesInTheQuery)
{
    const Things things;
    SetUserVariable(QStringLiteral("wanted"), Variant(QStringLiteral("c")));
    // %wanted% is replaced by "c"; the reference to the unset variable matches no name, so only
    // "c" is returned.
    TConfigItem item = WmiItem({{"query", "Thing where Name = '%wanted%' or Name = '%unset%'"}, {"display", "%1"}});
    CollectCustomWMI(item, things);
    // User variables are shared global state, so they are cleared before the assertions to keep
    // them from reaching other tests.
    ClearUserVariables();
    EXPECT_EQ(Col(item, "Name"), QStringList{"c"});
}

TEST(WmiItem, OperatingSystemOfAFixtureTree)
{
    const QString root = FixturePath(QStringLiteral("platform/cpu2"));
    TProcessTable processes{TProcessReader(root)};
    const TLinuxClasses classes(root, processes);
    TConfigItem item = WmiItem({{"query", "Win32_OperatingSystem"}});
    // Here the classes are built from files under the fixture tree, and the operating system class
    // gives exactly one object.
    CollectCustomWMI(item, classes);
    ASSERT_EQ(item.RawData.RawValues.size(), 1);
    EXPECT_EQ(Col(item, "Caption"), QStringList{"Debian GNU/Linux 12 (bookworm)"});
    EXPECT_EQ(Col(item, "TotalVisibleMemorySize"), QStringList{"16777216"});
    // No display option is given, so the template's display applies, and it asks for the row
    // count.
    EXPECT_EQ(Col(item, "rowcount"), QStringList{"1"});
    // Properties in case-insensitive alphabetical order, each datetime with its parts.
    const QStringList &t = item.RawData.Titles;
    // Titles are sorted alphabetically, which puts "CSName" ('s') before "CurrentTimeZone" ('u').
    EXPECT_LT(t.indexOf(QStringLiteral("CSName")), t.indexOf(QStringLiteral("CurrentTimeZone")));
    EXPECT_EQ(t.at(t.indexOf(QStringLiteral("LastBootUpTime")) + 1), QStringLiteral("LastBootUpTime_year"));
    // The boot time is held as 1700000000 seconds since the epoch and split in local time, so the
    // expected year and minute come from the same conversion rather than fixed numbers.
    const QDateTime boot = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC).toLocalTime();
    EXPECT_EQ(Col(item, "LastBootUpTime_year"), QStringList{QString::number(boot.date().year())});
    EXPECT_EQ(Col(item, "LastBootUpTime_minute"), QStringList{QString::number(boot.time().minute())});
}

} // namespace
