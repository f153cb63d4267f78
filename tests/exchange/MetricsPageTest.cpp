/*
 * Tests the Prometheus text page. MetricsPage renders item snapshots and program counters into
 * metric families. AppendLabelValue and MetricsLabelName escape label values and make label names
 * valid. ItemMetrics takes a snapshot from a configuration item. The served-metrics state is
 * switched by SetServedMetricsEnabled, filled by PublishServedMetrics and UpdateServedMetrics, and
 * read through CurrentMetricsPage and AnswerDataRequest. Snapshot builds immutable shared
 * snapshots, Page renders them with a fixed version, and Samples picks the lines of one family by
 * prefix.
 */
#include "core/DateTime.h"
#include "exchange/DataRequests.h"
#include "exchange/MetricsPage.h"
#include "exchange/ServedMetrics.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSet>

#include <cmath>
#include <limits>

namespace {

// Builds an immutable shared snapshot; keyword, "SET" by default, appears in the item label of
// each sample.
std::shared_ptr<const TItemMetrics> Snapshot(const char *uid, const QStringList &names, const TDataArray &rows,
                                             const char *keyword = "SET")
{
    TItemMetrics m;
    m.Uid = QString::fromUtf8(uid);
    m.Keyword = QString::fromLatin1(keyword);
    m.Names = names;
    m.Rows = rows;
    return std::make_shared<const TItemMetrics>(m);
}

QByteArray Page(const TMetricsItems &items)
{
    TProgramMetrics program;
    program.Version = QStringLiteral("1.2.3");
    return MetricsPage(items, program);
}

// Passing a prefix that ends in "{" keeps only sample lines of one family and skips its HELP and
// TYPE lines.
QList<QByteArray> Samples(const QByteArray &page, const QByteArray &prefix)
{
    QList<QByteArray> out;
    for (const QByteArray &line : page.split('\n'))
        if (line.startsWith(prefix))
            out.append(line);
    return out;
}

// Turns Unix seconds into the program's date variant through QDateTime, the way a collected date
// column is stored.
Variant Date(qint64 unixSeconds)
{
    return Variant::fromDateTime(DateTimeFromQDateTime(QDateTime::fromSecsSinceEpoch(unixSeconds)));
}

TEST(MetricsPage, EveryNumericKindBecomesASample)
{
    struct Case { Variant value; const char *sample; };
    // The integer limits must print exactly, with no rounding through double. The float must print
    // its own shortest digits. NaN and negative infinity use the spellings Prometheus expects. The
    // currency value is stored scaled by 10000, so 12345678 prints as 1234.5678. Booleans print as
    // 1 and 0, and dates as Unix seconds. Text, null and empty variants give no sample.
    const Case cases[] = {
        {Variant(qint32(-7)), "-7"},
        {Variant(std::numeric_limits<quint64>::max()), "18446744073709551615"},
        {Variant(std::numeric_limits<qint64>::min()), "-9223372036854775808"},
        {Variant(12.5), "12.5"},
        {Variant(0.1f), "0.1"}, // a single's own digits, not its double's
        {Variant(1e300), "1e+300"},
        {Variant(std::nan("")), "NaN"},
        {Variant(-std::numeric_limits<double>::infinity()), "-Inf"},
        {Variant::fromCurrencyScaled(12345678), "1234.5678"},
        {Variant(true), "1"},
        {Variant(false), "0"},
        {Date(1700000000), "1700000000"},
        {Variant(QStringLiteral("42")), nullptr}, // text is a label of the info series
        {Variant::null(), nullptr},
        {Variant(), nullptr},
    };
    for (const Case &c : cases) {
        // One row with one column named v, so the only sample carries value="v" and row="1",
        // because rows count from 1.
        const QByteArray page = Page({Snapshot("u", {"v"}, {{c.value}})});
        const QList<QByteArray> lines = Samples(page, "orvane_item_value{");
        if (!c.sample) {
            EXPECT_TRUE(lines.isEmpty()) << page.toStdString();
            EXPECT_FALSE(page.contains("# TYPE orvane_item_value")) << "a family without samples is left out";
            continue;
        }
        ASSERT_EQ(lines.size(), 1) << c.sample;
        EXPECT_EQ(lines[0], QByteArray(R"(orvane_item_value{uid="u",item="SET",value="v",row="1"} )") + c.sample);
    }
}

TEST(MetricsPage, LabelValuesAreEscapedAndLabelNamesMadeValid)
{
    struct Value { const char *text; const char *escaped; };
    // Only the backslash, the double quote and the newline are escaped; tabs and non-ASCII
    // characters pass through unchanged.
    const Value values[] = {
        {"plain", "plain"},
        {"say \"hi\"", R"(say \"hi\")"},
        {"C:\\temp\\", R"(C:\\temp\\)"},
        {"two\nlines", R"(two\nlines)"},
        {"Temp\u00e9rature \u00b0C", "Temp\u00e9rature \u00b0C"}, // other text is left as it is
        {"tab\there", "tab\there"},
    };
    for (const Value &v : values) {
        std::string out;
        AppendLabelValue(out, QString::fromUtf8(v.text));
        EXPECT_EQ(out, std::string(v.escaped)) << v.text;
    }

    struct Name { const char *text; const char *name; };
    // Each character not allowed in a label name becomes one "_". A leading digit gets a "_" in
    // front, a leading "__" is cut to one "_" because that prefix is reserved, and an empty name
    // becomes "_".
    const Name names[] = {
        {"free_space", "free_space"},
        {"Free Space (GB)", "Free_Space__GB_"},
        {"Temp\u00e9rature", "Temp_rature"},
        {"9lives", "_9lives"},
        {"__name__", "_name__"},
        {"", "_"},
        {"x\U0001F600y", "x_y"}, // one character, one "_"
    };
    for (const Name &n : names)
        EXPECT_EQ(MetricsLabelName(QString::fromUtf8(n.text)), QString::fromUtf8(n.name)) << n.text;
}

TEST(MetricsPage, TextOfTheFirstRowBecomesInfoLabels)
{
    // "uid" clashes with the item's own label, "name" and "Name" differ only by case and stay
    // apart, "count" holds a number and so is no label, and "nomé" becomes "nom_". The
    // 300-character value is cut to 256 characters.
    QStringList names{"uid", "name", "Name", "count", "nom\u00e9"};
    TVarArray first{Variant(QStringLiteral("a\"b")), Variant(QString(300, QChar(0x00e9))), Variant(QStringLiteral("x")),
                    Variant(qint32(3)), Variant(QStringLiteral("\U0001F600"))};
    for (int i = 0; i < 20; ++i) {
        names.append(QStringLiteral("t%1").arg(i));
        first.append(Variant(QStringLiteral("v%1").arg(i)));
    }
    // Only the first row feeds the info labels; "second row" must not appear.
    const QByteArray page = Page({Snapshot("u", names, {first, {Variant(QStringLiteral("second row"))}}, "WMI")});
    const QList<QByteArray> info = Samples(page, "orvane_item_info{");
    ASSERT_EQ(info.size(), 1) << page.toStdString();
    const QString line = QString::fromUtf8(info[0]);
    // The item's own labels come first and keep their names; a value named like one of them,
    // or like an earlier value, gets a number.
    EXPECT_TRUE(line.startsWith(R"(orvane_item_info{uid="u",item="WMI",uid_2="a\"b",name=")")) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("name=\"") + QString(256, QChar(0x00e9)) + QStringLiteral("\",")));
    EXPECT_TRUE(line.contains(R"(,Name="x",)"));
    EXPECT_TRUE(line.contains(QStringLiteral(",nom_=\"\U0001F600\",")));
    EXPECT_FALSE(line.contains(QStringLiteral("count=")));
    EXPECT_FALSE(line.contains(QStringLiteral("second row")));
    // At most 16 text values: t0 .. t11 after the first four.
    EXPECT_TRUE(line.contains(R"(,t11="v11"} 1)"));
    EXPECT_FALSE(line.contains(QStringLiteral("t12=")));
}

TEST(MetricsPage, SeriesOfEachFamilyStayTogetherInAStableOrder)
{
    // cpu has a collection time and two alarms, of which only the second is active.
    auto cpu = std::make_shared<TItemMetrics>(*Snapshot("cpu", {"cpu", "kernel"}, {{Variant(12.5), Variant(3.0)}}, "CPU"));
    cpu->CollectedUnixSeconds = 1700000000.25;
    cpu->AlarmCount = 2;
    cpu->AlarmsActive = {false, true};
    // disk repeats the column name "free", so the second one is named "free#3" after its 1-based
    // position. Its second row is shorter, and the "/home" text there gives no label.
    auto disk = std::make_shared<TItemMetrics>(*Snapshot("disk", {"name", "free", "free"},
                                                         {{Variant(QStringLiteral("/")), Variant(qint64(10)), Variant(qint64(11))},
                                                          {Variant(QStringLiteral("/home")), Variant(qint64(20))}},
                                                         "LOGICALDRIVES"));
    disk->Error = true;
    disk->AlarmCount = 1; // never processed yet: not active
    const TMetricsItems items{cpu, disk};
    TProgramMetrics program;
    program.Version = QStringLiteral("1.2.3");
    program.ItemsLoaded = 7;
    program.ConfigReloads = 2;
    program.CollectorPasses.Cumulative.fill(4);
    program.CollectorPasses.Count = 4;
    program.CpuSeconds = 1.5;
    program.ResidentBytes = 4096;
    const QByteArray page = MetricsPage(items, program);
    // Rendering the same input twice must give identical bytes, so sample order depends on nothing
    // but the input.
    EXPECT_EQ(page, MetricsPage(items, program));

    // Within each family, samples follow the order of the items. Only cpu has a collected
    // timestamp. disk's alarm counts as inactive because its AlarmsActive list is empty.
    const QByteArray expectedItems =
        "# HELP orvane_item_value Numeric raw values of the items: booleans as 0 or 1, dates as Unix seconds.\n"
        "# TYPE orvane_item_value gauge\n"
        "orvane_item_value{uid=\"cpu\",item=\"CPU\",value=\"cpu\",row=\"1\"} 12.5\n"
        "orvane_item_value{uid=\"cpu\",item=\"CPU\",value=\"kernel\",row=\"1\"} 3\n"
        "orvane_item_value{uid=\"disk\",item=\"LOGICALDRIVES\",value=\"free\",row=\"1\"} 10\n"
        "orvane_item_value{uid=\"disk\",item=\"LOGICALDRIVES\",value=\"free#3\",row=\"1\"} 11\n"
        "orvane_item_value{uid=\"disk\",item=\"LOGICALDRIVES\",value=\"free\",row=\"2\"} 20\n"
        "# HELP orvane_item_info Text values of the first row of the items, as labels.\n"
        "# TYPE orvane_item_info gauge\n"
        "orvane_item_info{uid=\"cpu\",item=\"CPU\"} 1\n"
        "orvane_item_info{uid=\"disk\",item=\"LOGICALDRIVES\",name=\"/\"} 1\n"
        "# HELP orvane_item_collected_timestamp_seconds When the items were last collected, in Unix seconds.\n"
        "# TYPE orvane_item_collected_timestamp_seconds gauge\n"
        "orvane_item_collected_timestamp_seconds{uid=\"cpu\"} 1700000000.25\n"
        "# HELP orvane_item_error 1 while the item's last collection left an error.\n"
        "# TYPE orvane_item_error gauge\n"
        "orvane_item_error{uid=\"cpu\"} 0\n"
        "orvane_item_error{uid=\"disk\"} 1\n"
        "# HELP orvane_alarm_active 1 while the alarm condition (numbered as written) holds for a row of the item.\n"
        "# TYPE orvane_alarm_active gauge\n"
        "orvane_alarm_active{uid=\"cpu\",line=\"1\"} 0\n"
        "orvane_alarm_active{uid=\"cpu\",line=\"2\"} 1\n"
        "orvane_alarm_active{uid=\"disk\",line=\"1\"} 0\n";
    EXPECT_TRUE(page.endsWith(expectedItems)) << page.toStdString();
    // Program counters appear elsewhere on the page. Every histogram bucket is filled with 4, so
    // the 0.005 bucket and the +Inf bucket both show 4.
    for (const char *line : {"orvane_build_info{version=\"1.2.3\"} 1\n", "orvane_items_loaded 7\n",
                             "orvane_config_reloads_total 2\n", "orvane_collector_pass_seconds_bucket{le=\"0.005\"} 4\n",
                             "orvane_collector_pass_seconds_bucket{le=\"+Inf\"} 4\n", "orvane_collector_pass_seconds_count 4\n",
                             "process_cpu_seconds_total 1.5\n", "process_resident_memory_bytes 4096\n"})
        EXPECT_TRUE(page.contains(line)) << line;

    // Each family is declared once and its samples follow its TYPE line without another in between.
    QSet<QByteArray> declared;
    // The third word of a TYPE line is the family name. Histogram lines ending in _bucket and
    // _count also start with it, so the prefix check covers them.
    QByteArray current;
    for (const QByteArray &line : page.split('\n')) {
        if (line.startsWith("# TYPE ")) {
            current = line.split(' ')[2];
            EXPECT_FALSE(declared.contains(current)) << current.toStdString();
            declared.insert(current);
        } else if (!line.isEmpty() && !line.startsWith('#')) {
            EXPECT_TRUE(line.startsWith(current)) << line.toStdString();
        }
    }
}

TEST(MetricsPage, PromtoolFindsAHostilePageClean)
{
    // The uid, the names, the values, the keyword and the version all hold quotes, backslashes,
    // newlines, non-ASCII text, an empty name, a name that is only a digit, or a lone surrogate.
    auto hostile = std::make_shared<TItemMetrics>(*Snapshot(
        "we\"ird\\uid\n",
        {"quote\"d", "back\\slash", "line\nfeed", "Temp\u00e9rature", "\u540d\u524d", "", "9"},
        {{Variant(1.0), Variant(2.0), Variant(3.0), Variant(4.0), Variant(QStringLiteral("\u5024 \"x\" \\ \n y")),
          Variant(QStringLiteral("\\")), Variant(QString(QChar(0xd800)) + QStringLiteral("lone"))}},
        "W\"MI"));
    hostile->AlarmCount = 1;
    TProgramMetrics program;
    program.Version = QStringLiteral("1.0 \"beta\"\n");
    program.CpuSeconds = 0.25;
    program.ResidentBytes = 1;
    const QByteArray page = MetricsPage({hostile, Snapshot("plain", {"v"}, {{Variant(qint32(1))}})}, program);

    QProcess promtool;
    // The page goes to "promtool check metrics" on standard input, and a non-zero exit code fails
    // the test with promtool's own messages.
    promtool.start(QStringLiteral("promtool"), {QStringLiteral("check"), QStringLiteral("metrics")});
    ASSERT_TRUE(promtool.waitForStarted(10000)) << "promtool (Debian package prometheus) is not installed";
    promtool.write(page);
    promtool.closeWriteChannel();
    ASSERT_TRUE(promtool.waitForFinished(30000));
    EXPECT_EQ(promtool.exitCode(), 0) << promtool.readAllStandardError().toStdString() << promtool.readAllStandardOutput().toStdString()
                                      << "\n" << page.toStdString();
}

// SetUp turns serving on and publishes four items; TearDown turns it off and clears the state so
// it cannot leak into later tests.
class ServedMetricsTest : public ::testing::Test
{
protected:
    static TConfigItem Item(const char *uid, double value)
    {
        TConfigItem item;
        item.ID = QStringLiteral("SET");
        item.uid = QString::fromLatin1(uid);
        item.RawData.Titles = QStringList{"v"};
        item.RawData.RawValues = {{Variant(value)}};
        return item;
    }
    void SetUp() override
    {
        SetServedMetricsEnabled(true);
        // Uids are "cpu", an empty one, "MixedCase", and "CPU", which repeats "cpu" once case is
        // ignored.
        items = {Item("cpu", 1), Item("", 5), Item("MixedCase", 2), Item("CPU", 3)};
        PublishServedMetrics(items);
    }
    void TearDown() override
    {
        SetServedMetricsEnabled(false);
        ClearServedMetrics();
    }
    static QList<QByteArray> Values()
    {
        // When nothing is served, the empty page yields an empty list.
        return Samples(CurrentMetricsPage().value_or(QByteArray()), "orvane_item_value{");
    }
    TConfigArray items;
};

TEST_F(ServedMetricsTest, ServesTheFirstItemOfEachUidFromItsLatestSnapshot)
{
    // Uids are lower-cased; the empty uid and the later "CPU" give no samples, yet items_loaded
    // still counts all four items.
    EXPECT_EQ(Values(), (QList<QByteArray>{R"(orvane_item_value{uid="cpu",item="SET",value="v",row="1"} 1)",
                                           R"(orvane_item_value{uid="mixedcase",item="SET",value="v",row="1"} 2)"}));
    EXPECT_TRUE(CurrentMetricsPage()->contains("\norvane_items_loaded 4\n"));

    // A merge refreshes the snapshot of the first item with that uid only; the item itself may
    // change afterwards without the page showing it until its next merge.
    items[0].RawData.RawValues = {{Variant(10.0)}};
    // items[0] is the first item with uid cpu, so its value 10 is taken. items[3] and the outside
    // item share that uid without being that first item, so neither one replaces the sample.
    UpdateServedMetrics(items, items[0]);
    items[3].RawData.RawValues = {{Variant(30.0)}};
    UpdateServedMetrics(items, items[3]);
    items[0].RawData.RawValues[0][0] = Variant(99.0);
    const TConfigItem outside = Item("cpu", 77);
    UpdateServedMetrics(items, outside);
    EXPECT_EQ(Values()[0], R"(orvane_item_value{uid="cpu",item="SET",value="v",row="1"} 10)");

    // The request path is compared without regard to case; the content type names the format.
    const TDataReply reply = AnswerDataRequest(QStringLiteral("/Metrics"), QString(), QStringLiteral("h"));
    EXPECT_EQ(reply.ContentType, QByteArray("text/plain; version=0.0.4; charset=utf-8"));
    EXPECT_TRUE(reply.Body.contains("orvane_item_value{uid=\"mixedcase\""));

    // Turned off, /metrics is one more path that gets the home page, and merges cost nothing.
    SetServedMetricsEnabled(false);
    // While disabled there is no page at all, not an empty one.
    EXPECT_FALSE(CurrentMetricsPage().has_value());
    const TDataReply off = AnswerDataRequest(QStringLiteral("/metrics"), QString(), QStringLiteral("h"));
    EXPECT_TRUE(off.ContentType.startsWith("text/html"));
    EXPECT_TRUE(off.Body.contains("Orvane Remote Server"));
}

TEST(ItemMetrics, TakenFromTheItem)
{
    // The uid "Cpu2" is stored as "cpu2" in the snapshot, and the keyword is taken from ID.
    TConfigItem item;
    item.ID = QStringLiteral("CPU");
    item.uid = QStringLiteral("Cpu2");
    item.RawData.Titles = {"cpu", "started"};
    item.RawData.RawValues = {{Variant(5.0), Date(1600000000)}};
    item.Alarms = {TAlarmRec{}, TAlarmRec{}};
    item.AlarmsActive = {true, false};
    // CollectedUnixSeconds stays empty until a collection time is set, and Error follows whether
    // LastError holds text.
    EXPECT_FALSE(ItemMetrics(item).CollectedUnixSeconds.has_value());
    EXPECT_FALSE(ItemMetrics(item).Error);
    // 1700000000500 milliseconds gives 1700000000.5 seconds; the tolerance allows for the time
    // type's resolution.
    item.RawData.CollectedTime = DateTimeFromQDateTime(QDateTime::fromMSecsSinceEpoch(1700000000500));
    item.RawData.LastError = QStringLiteral("no such file");
    const TItemMetrics m = ItemMetrics(item);
    EXPECT_EQ(m.Uid, QStringLiteral("cpu2"));
    EXPECT_EQ(m.Keyword, QStringLiteral("CPU"));
    ASSERT_TRUE(m.CollectedUnixSeconds.has_value());
    EXPECT_NEAR(*m.CollectedUnixSeconds, 1700000000.5, 0.002);
    EXPECT_TRUE(m.Error);
    // AlarmCount is the number of Alarms entries, and AlarmsActive is copied as it is.
    EXPECT_EQ(m.AlarmCount, 2);
    EXPECT_EQ(m.AlarmsActive, (QList<bool>{true, false}));
    // Dates are Unix seconds in the snapshot; the item keeps its own.
    EXPECT_EQ(m.Rows, (TDataArray{{Variant(5.0), Variant(1600000000.0)}}));
    EXPECT_TRUE(item.RawData.RawValues[0][1].isDate());
    EXPECT_TRUE(Page({std::make_shared<const TItemMetrics>(m)}).contains("value=\"started\",row=\"1\"} 1600000000\n"));
}

} // namespace
