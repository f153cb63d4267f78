/*
 * Tests the WQL engine through RunWqlText, IsWqlNamespace and CimUInt32Counter. FakeClasses holds
 * three in-memory TableClass tables and one association between disks and partitions. Each
 * TableClass records the property indexes the engine asked for, the indexes actually read, and how
 * many objects it handed out, so the tests can check that the engine reads only what a query uses
 * and stops enumerating early. The cases cover condition semantics with nulls and mixed text and
 * number comparisons, column order and types, error texts, maxrows with counting, associators, the
 * namespaces accepted, and the wrapping of 32-bit counters.
 */
#include "providers/WqlEngine.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// A class over a fixed table. It records which properties were computed and how many objects
// were handed out, so that the tests can see what the engine asked for.
class TableClass : public WqlClass
{
public:
    // The order of props fixes each property's index, and each object row must give its values in
    // that order.
    TableClass(QString name, QList<WqlProperty> props, TDataArray objects)
        : m_name(std::move(name)), m_props(std::move(props)), m_objects(std::move(objects))
    {
    }

    QString name() const override { return m_name; }
    QList<WqlProperty> properties() const override { return m_props; }

    // needed is stored as the engine passed it; visited is counted before each visit, so the
    // object on which visit returns false is counted too.
    void enumerate(const QList<int> &needed, const WqlVisit &visit) const override
    {
        lastNeeded = needed;
        for (const TVarArray &row : m_objects) {
            ++visited;
            const Object o(*this, row);
            if (!visit(o))
                break;
        }
    }

    // These are mutable because enumerate and value are const. They build up across queries on the
    // same table, so tests reset visited and computed before runs they measure; lastNeeded is
    // overwritten by each enumeration.
    mutable QList<int> lastNeeded;
    mutable std::set<int> computed;
    mutable int visited = 0;

private:
    class Object : public WqlObject
    {
    public:
        Object(const TableClass &cls, const TVarArray &row) : m_cls(cls), m_row(row) {}
        Variant value(int property) const override
        {
            // Every read adds its index, so computed is the set of indexes read on any object
            // since the last clear.
            m_cls.computed.insert(property);
            return m_row.at(property);
        }

    private:
        // Both references live only while the table enumerates, so an Object is valid only inside
        // its visit.
        const TableClass &m_cls;
        const TVarArray &m_row;
    };

    QString m_name;
    QList<WqlProperty> m_props;
    TDataArray m_objects;
};

class FakeClasses : public WqlClassSet
{
public:
    FakeClasses()
    {
        // Declared out of alphabetical order on purpose.
        add(new TableClass(QStringLiteral("Test_Adapter"),
                           {{QStringLiteral("Name"), CimType::String},
                            {QStringLiteral("bytes"), CimType::UInt64},
                            {QStringLiteral("Index"), CimType::UInt32},
                            {QStringLiteral("Enabled"), CimType::Boolean},
                            {QStringLiteral("Speed"), CimType::Real64},
                            {QStringLiteral("Delta"), CimType::SInt32},
                            {QStringLiteral("Note"), CimType::String}},
                           {
                               {QStringLiteral("eth0"), Variant(quint64(18446744073709551615ULL)), Variant(quint32(1)),
                                Variant(true), Variant(1000.5), Variant(qint32(-5)), QStringLiteral("10")},
                               {QStringLiteral("wlan0"), Variant(quint64(42)), Variant(quint32(2)), Variant(false),
                                Variant(54.0), Variant(qint32(7)), Variant::null()},
                               {QStringLiteral("VETH3a"), Variant(quint64(0)), Variant(quint32(3)), Variant::null(),
                                Variant::null(), Variant::null(), QStringLiteral("9")},
                           }));
        add(new TableClass(QStringLiteral("Test_Disk"),
                           {{QStringLiteral("DeviceID"), CimType::String}, {QStringLiteral("Index"), CimType::UInt32}},
                           {{QStringLiteral("\\\\.\\PHYSICALDRIVE0"), Variant(quint32(0))},
                            {QStringLiteral("\\\\.\\PHYSICALDRIVE1"), Variant(quint32(1))}}));
        // Two of the three partitions belong to disk 0, and they are listed apart, so associator
        // results show table order.
        add(new TableClass(QStringLiteral("Test_Partition"),
                           {{QStringLiteral("Name"), CimType::String}, {QStringLiteral("DiskIndex"), CimType::UInt32}},
                           {{QStringLiteral("Disk #0, Partition #0"), Variant(quint32(0))},
                            {QStringLiteral("Disk #1, Partition #0"), Variant(quint32(1))},
                            {QStringLiteral("Disk #0, Partition #1"), Variant(quint32(0))}}));
    }

    const WqlClass *findClass(const QString &name) const override
    {
        // Keys are lowercased names, so lookups ignore case; an unknown name gives null, which the
        // engine reports as "Invalid class".
        const auto it = m_classes.find(name.toLower());
        return it == m_classes.end() ? nullptr : it->second.get();
    }

    QList<WqlAssociation> associations() const override
    {
        return {{QStringLiteral("Test_DiskToPartition"), QStringLiteral("Test_Disk"), QStringLiteral("Test_Partition"),
                 [](const WqlObject &disk, const WqlObject &part) {
                     // Index 1 is Index on a disk and DiskIndex on a partition, so a disk is
                     // linked to each partition whose DiskIndex equals its Index.
                     return disk.value(1).toUInt64() == part.value(1).toUInt64();
                 }}};
    }

    const TableClass &table(const char *name) const
    {
        // The name must be one of the three tables added in the constructor, because the result of
        // findClass is dereferenced without a check.
        return *static_cast<const TableClass *>(findClass(QString::fromLatin1(name)));
    }

private:
    // The map takes ownership; a second table with the same lowercased name would replace the
    // first.
    void add(TableClass *c) { m_classes[c->name().toLower()].reset(c); }
    std::map<QString, std::unique_ptr<TableClass>> m_classes;
};

QStringList ColumnNames(const WqlResult &r)
{
    QStringList names;
    for (const WqlColumn &c : r.columns)
        names << c.name;
    return names;
}

// Rows as "a|b|c" lines; null shows as <null>.
QStringList RowTexts(const WqlResult &r)
{
    QStringList lines;
    for (const TVarArray &row : r.rows) {
        QStringList cells;
        for (const Variant &v : row)
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString(QLocale::c()));
        lines << cells.join(QLatin1Char('|'));
    }
    return lines;
}

TEST(WqlEngine, QueriesAndTheirRows)
{
    const FakeClasses classes;
    const struct
    {
        const char *query;
        const char *rows; // names of the adapters matched, in order, joined by commas
    } cases[] = {
        {"select Name from Test_Adapter", "eth0,wlan0,VETH3a"},
        {"select name from test_adapter where name = 'ETH0'", "eth0"},
        {"select Name from Test_Adapter where Name like \"%eth%\"", "eth0,VETH3a"},
        {"select Name from Test_Adapter where Name like 'wlan_'", "wlan0"},
        {"select Name from Test_Adapter where Name <> 'eth0'", "wlan0,VETH3a"},
        {"select Name from Test_Adapter where Name != 'eth0' and Index > 2", "VETH3a"},
        {"select Name from Test_Adapter where Name > 'v'", "wlan0,VETH3a"},
        {"select Name from Test_Adapter where Index >= 2", "wlan0,VETH3a"},
        {"select Name from Test_Adapter where Index <= 2 and not Index < 2", "wlan0"},
        {"select Name from Test_Adapter where bytes = 18446744073709551615", "eth0"},
        {"select Name from Test_Adapter where bytes > -1", "eth0,wlan0,VETH3a"},
        {"select Name from Test_Adapter where bytes > 9223372036854775807", "eth0"},
        {"select Name from Test_Adapter where Delta < 0", "eth0"},
        {"select Name from Test_Adapter where Delta > -6", "eth0,wlan0"},
        {"select Name from Test_Adapter where Speed > 100.25", "eth0"},
        {"select Name from Test_Adapter where Speed = 54", "wlan0"},
        {"select Name from Test_Adapter where Enabled = TRUE", "eth0"},
        {"select Name from Test_Adapter where Enabled = false", "wlan0"},
        {"select Name from Test_Adapter where Enabled <> true", "wlan0"},
        // A text property compared with a number: as a number when it reads as one.
        {"select Name from Test_Adapter where Note > 9", "eth0"},
        {"select Name from Test_Adapter where Note = '10'", "eth0"},
        {"select Name from Test_Adapter where Note > '9'", ""}, // two texts compare as texts
        // Null: comparisons are unknown, and so is NOT of them; IS [NOT] NULL sees it.
        {"select Name from Test_Adapter where Enabled is null", "VETH3a"},
        {"select Name from Test_Adapter where Note IS NOT NULL", "eth0,VETH3a"},
        {"select Name from Test_Adapter where Note <> 'x'", "eth0,VETH3a"},
        {"select Name from Test_Adapter where not Note = 'x'", "eth0,VETH3a"},
        {"select Name from Test_Adapter where not (Speed > 100 and Enabled = true)", "wlan0"},
        {"select Name from Test_Adapter where Speed > 100 or Enabled = false", "eth0,wlan0"},
        {"select Name from Test_Adapter where Speed is null or Speed < 100", "wlan0,VETH3a"},
        {"select Name from Test_Adapter where Note like '%'", "eth0,VETH3a"},
        {"select Name from Test_Adapter where (Index = 1 or Index = 3) and Name like 'v%'", "VETH3a"},
        {"select Name from Test_Adapter where 2 < Index", "VETH3a"},
        {"select Name from Test_Adapter where Index = 'x'", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        // With no options given, no counting is asked for, so count stays -1.
        const WqlResult r = RunWqlText(classes, QString::fromUtf8(c.query));
        EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        // Text comparisons ignore case: Name > 'v' keeps "VETH3a". bytes > -1 keeps all three, the
        // largest uint64 included. Note > 9 reads "10" as 10 and keeps only eth0, while Note > '9'
        // compares texts, where "10" sorts before "9", so no row is kept. Index = 'x' matches
        // nothing and raises no error.
        EXPECT_EQ(RowTexts(r).join(QLatin1Char(',')), QString::fromUtf8(c.rows));
        EXPECT_EQ(r.count, -1);
    }
}

TEST(WqlEngine, ColumnsAndTypedValues)
{
    const FakeClasses classes;
    // SELECT *: every property, alphabetically without regard to case.
    const WqlResult all = RunWqlText(classes, QStringLiteral("SELECT * FROM TEST_ADAPTER"));
    ASSERT_TRUE(all.error.isEmpty());
    EXPECT_EQ(ColumnNames(all), QStringList({"bytes", "Delta", "Enabled", "Index", "Name", "Note", "Speed"}));
    EXPECT_EQ(all.columns.at(0).cimType, CimType::UInt64);
    EXPECT_EQ(all.columns.at(3).cimType, CimType::UInt32);
    // Row 0 follows the sorted columns; booleans print as "True".
    EXPECT_EQ(RowTexts(all).value(0), QStringLiteral("18446744073709551615|-5|True|1|eth0|10|1000.5"));
    EXPECT_EQ(RowTexts(all).value(2), QStringLiteral("0|<null>|<null>|3|VETH3a|9|<null>"));
    ASSERT_EQ(all.rows.size(), 3);
    // Values keep the class's own types, so the uint64 column stays UInt64.
    EXPECT_EQ(all.rows[0][0].type(), VarType::UInt64);
    EXPECT_EQ(all.rows[0][2].type(), VarType::Boolean);
    EXPECT_EQ(all.rows[0][3].type(), VarType::UInt32);

    // A list: the order written, the class's spelling, each name once.
    const WqlResult some = RunWqlText(classes, QStringLiteral("select speed, NAME, Speed from test_adapter"));
    ASSERT_TRUE(some.error.isEmpty());
    EXPECT_EQ(ColumnNames(some), QStringList({"Speed", "Name"}));
    EXPECT_EQ(RowTexts(some), QStringList({"1000.5|eth0", "54|wlan0", "<null>|VETH3a"}));

    // No object matched: the columns are still known.
    const WqlResult none = RunWqlText(classes, QStringLiteral("select Name from Test_Adapter where Index > 10"));
    EXPECT_TRUE(none.error.isEmpty());
    EXPECT_EQ(ColumnNames(none), QStringList({"Name"}));
    EXPECT_TRUE(none.rows.isEmpty());
}

TEST(WqlEngine, ErrorTexts)
{
    const FakeClasses classes;
    const struct
    {
        const char *query;
        const char *error;
    } cases[] = {
        {"select * from", "Invalid query"},
        {"Test_Adapter", "Invalid query"},
        {"select * from Test_Adapter where Name = ", "Invalid query"},
        {"select * from Win32_Nothing", "Invalid class"},
        {"select Name from Win32_Nothing where Missing = 1", "Invalid class"},
        {"select Missing from Test_Adapter", "Invalid query"},
        {"select Name, Missing from Test_Adapter", "Invalid query"},
        {"select Name from Test_Adapter where Missing = 1", "Invalid query"},
        {"select Name from Test_Adapter where Name = 'a' or not (Missing is null)", "Invalid query"},
        {"associators of {Test_Nothing.DeviceID='x'} where AssocClass = Test_DiskToPartition", "Invalid class"},
        {"associators of {Test_Disk.Missing='x'} where AssocClass = Test_DiskToPartition", "Invalid query"},
        {"associators of {Test_Disk.DeviceID='x'} where AssocClass = Test_Nothing", "Invalid class"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        // Even with counting asked for and no row limit, a failed query gives no columns, no rows
        // and a count of -1.
        const WqlResult r = RunWqlText(classes, QString::fromUtf8(c.query), {-1, true});
        EXPECT_EQ(r.error, QString::fromUtf8(c.error));
        EXPECT_TRUE(r.rows.isEmpty());
        EXPECT_TRUE(r.columns.isEmpty());
        EXPECT_EQ(r.count, -1);
    }
    // Nothing was enumerated for a query that failed.
    EXPECT_EQ(classes.table("Test_Adapter").visited, 0);
}

TEST(WqlEngine, MaxRowsAndCount)
{
    const FakeClasses classes;
    const struct
    {
        int maxRows;
        bool count;
        int rows;
        qint64 rowCount;
        int visited; // objects the class had to hand out
    } cases[] = {
        {-1, true, 3, 3, 3}, {0, true, 1, 3, 3},  {1, true, 1, 3, 3},  {2, true, 2, 3, 3},  {5, true, 3, 3, 3},
        {-1, false, 3, -1, 3}, {0, false, 1, -1, 1}, {1, false, 1, -1, 1}, {2, false, 2, -1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "maxrows " << c.maxRows << " count " << c.count);
        const TableClass &t = classes.table("Test_Adapter");
        // The table is shared by every case in this loop, so its records are reset before each
        // run.
        t.visited = 0;
        t.computed.clear();
        const WqlResult r = RunWqlText(classes, QStringLiteral("select Name from Test_Adapter"), {c.maxRows, c.count});
        EXPECT_EQ(r.rows.size(), c.rows);
        EXPECT_EQ(r.count, c.rowCount);
        EXPECT_EQ(t.visited, c.visited);
    }
    // The count is of the objects the condition keeps.
    const WqlResult some = RunWqlText(classes, QStringLiteral("select Name from Test_Adapter where Name like '%eth%'"), {1, true});
    EXPECT_EQ(RowTexts(some), QStringList({"eth0"}));
    // Two adapters match '%eth%' (eth0 and VETH3a), so the count is 2 even though maxrows keeps
    // one row.
    EXPECT_EQ(some.count, 2);
}

TEST(WqlEngine, ComputesOnlyWhatTheQueryReads)
{
    const FakeClasses classes;
    const TableClass &t = classes.table("Test_Adapter");
    t.computed.clear();
    const WqlResult r = RunWqlText(classes, QStringLiteral("select Speed from Test_Adapter where Index = 2"));
    EXPECT_EQ(RowTexts(r), QStringList({"54"}));
    // Speed has index 4 and Index has index 2; in this query the selected property is asked for
    // before the one the condition reads, and only these two are ever read, never Name or the
    // others.
    EXPECT_EQ(t.lastNeeded, QList<int>({4, 2}));
    EXPECT_EQ(t.computed, std::set<int>({2, 4}));

    // Past maxrows, a counted object only has its condition evaluated.
    t.computed.clear();
    const WqlResult counted = RunWqlText(classes, QStringLiteral("select Note from Test_Adapter"), {1, true});
    EXPECT_EQ(counted.count, 3);
    // Note (index 6) is read only for the kept first object; the other two are counted by their
    // condition, which is empty here, so nothing else is read.
    EXPECT_EQ(t.computed, std::set<int>({6}));
}

TEST(WqlEngine, Associators)
{
    const FakeClasses classes;
    const WqlResult parts = RunWqlText(
        classes,
        QStringLiteral(R"(ASSOCIATORS OF {Test_Disk.DeviceID="\\\\.\\PHYSICALDRIVE0"} WHERE AssocClass = Test_DiskToPartition)"));
    ASSERT_TRUE(parts.error.isEmpty());
    // The columns are the partition class's properties sorted by name, and the rows keep table
    // order, skipping disk 1's partition.
    EXPECT_EQ(ColumnNames(parts), QStringList({"DiskIndex", "Name"}));
    EXPECT_EQ(RowTexts(parts), QStringList({"0|Disk #0, Partition #0", "0|Disk #0, Partition #1"}));

    // From the other end, key text ignoring case.
    const WqlResult disk = RunWqlText(
        classes,
        QStringLiteral("associators of {test_partition.name='DISK #1, PARTITION #0'} where assocclass = test_disktopartition"));
    ASSERT_TRUE(disk.error.isEmpty());
    EXPECT_EQ(RowTexts(disk), QStringList({"\\\\.\\PHYSICALDRIVE1|1"}));

    // No such object, or an association that does not reach the class: no rows.
    EXPECT_TRUE(RunWqlText(classes, QStringLiteral("associators of {Test_Disk.DeviceID='x'} where AssocClass = "
                                                   "Test_DiskToPartition"))
                    .rows.isEmpty());
    const WqlResult unrelated = RunWqlText(
        classes, QStringLiteral("associators of {Test_Adapter.Name='eth0'} where AssocClass = Test_DiskToPartition"));
    EXPECT_TRUE(unrelated.error.isEmpty());
    EXPECT_TRUE(unrelated.rows.isEmpty());

    const WqlResult limited = RunWqlText(
        classes,
        QStringLiteral(R"(associators of {Test_Disk.DeviceID="\\\\.\\PHYSICALDRIVE0"} where AssocClass = Test_DiskToPartition)"),
        {1, true});
    EXPECT_EQ(limited.rows.size(), 1);
    // The row limit keeps one of disk 0's two partitions, and the count still includes both.
    EXPECT_EQ(limited.count, 2);
}

TEST(WqlEngine, Namespaces)
{
    // Accepted: empty, or root\cimv2 with either separator and in any case.
    for (const char *ns : {"", "root\\cimv2", "ROOT\\CIMV2", "root/cimv2", "Root/CimV2"})
        EXPECT_TRUE(IsWqlNamespace(QString::fromUtf8(ns))) << ns;
    // Rejected: another namespace, an extra level, a leading space, a machine prefix, or cimv2
    // without root.
    for (const char *ns : {"root", "root\\wmi", "root\\cimv2\\x", " root\\cimv2", "\\\\.\\root\\cimv2", "cimv2"})
        EXPECT_FALSE(IsWqlNamespace(QString::fromUtf8(ns))) << ns;
}

TEST(WqlEngine, Uint32CountersWrap)
{
    const struct
    {
        quint64 counter;
        quint32 value;
    } cases[] = {
        {0, 0},
        {4294967295ULL, 4294967295U}, // stays positive
        {4294967296ULL, 0},
        {4294967296ULL + 17, 17},
        {18446744073709551615ULL, 4294967295U},
    };
    for (const auto &c : cases) {
        // Only the low 32 bits are kept: 4294967296 + 17 becomes 17. The result is typed UInt32,
        // so 4294967295 stays positive.
        const Variant v = CimUInt32Counter(c.counter);
        EXPECT_EQ(v.type(), VarType::UInt32);
        EXPECT_EQ(v.toUInt64(), c.value) << c.counter;
        EXPECT_EQ(v.toString(QLocale::c()), QString::number(c.value));
    }
}

} // namespace
