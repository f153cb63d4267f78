/*
 * Builds a Prometheus text page from the program's own figures and snapshots of items. ItemMetrics
 * takes a snapshot of a configuration item and turns its dates into Unix seconds once. MetricsPage
 * writes the families in a fixed sequence into one std::string, each inside a block-scoped TFamily
 * that removes its HELP and TYPE lines again when no sample followed. Every item series starts
 * with a uid label built once per item; value series add item, value and row labels, and info
 * series turn first-row text into labels. Label names pass through MetricsLabelName and label
 * values through AppendLabelValue.
 */
#include "exchange/MetricsPage.h"

#include "core/DateTime.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace {

template <class Number>
void AppendPlain(std::string &out, Number value)
{
    // With no format given, to_chars writes integers in full and floating values in their shortest
    // round-trip form, well within 64 bytes.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, size_t(r.ptr - buf));
}

// Whole numbers as integers ("1700000000", not the shorter "1.7e+09"), others in their
// shortest form that reads back the same.
template <class Float>
void AppendFloat(std::string &out, Float value)
{
    // NaN, +Inf and -Inf are the spellings the text format uses. Whole values below 1e15 print as
    // integers: 1700000000.0 prints "1700000000", while 0.5 and 1e20 go to to_chars.
    if (std::isnan(value))
        out.append("NaN");
    else if (std::isinf(value))
        out.append(value > 0 ? "+Inf" : "-Inf");
    else if (std::trunc(value) == value && std::fabs(value) < Float(1e15))
        AppendPlain(out, qint64(value));
    else
        AppendPlain(out, value);
}

void AppendDouble(std::string &out, double value)
{
    AppendFloat(out, value);
}

// Appends the sample value of `v`; false (nothing appended) for text, empty and null values.
bool AppendSample(std::string &out, const Variant &v, const QLocale &c)
{
    switch (v.type()) {
    case VarType::Int8:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Int64:
        AppendPlain(out, v.toInt64(nullptr, c));
        return true;
    case VarType::UInt8:
    case VarType::UInt16:
    case VarType::UInt32:
    case VarType::UInt64:
        AppendPlain(out, v.toUInt64(nullptr, c));
        return true;
    case VarType::Single:
        AppendFloat(out, float(v.toDouble(nullptr, c)));
        return true;
    case VarType::Double:
        AppendDouble(out, v.toDouble(nullptr, c));
        return true;
    case VarType::Currency:
        // The currency value is scaled by 10000, so a scaled 12345 prints as 1.2345.
        AppendDouble(out, double(v.currencyScaled()) / 10000.0);
        return true;
    case VarType::Boolean:
        out.push_back(v.toBool(nullptr, c) ? '1' : '0');
        return true;
    case VarType::Date: {
        // A date becomes Unix seconds with milliseconds as the fraction; an invalid date yields no
        // sample.
        const QDateTime dt = QDateTimeFromDateTime(v.toDouble(nullptr, c));
        if (!dt.isValid())
            return false;
        AppendDouble(out, double(dt.toMSecsSinceEpoch()) / 1000.0);
        return true;
    }
    default:
        return false;
    }
}

// A metric family: its HELP and TYPE lines, dropped again when no sample follows.
class TFamily
{
public:
    // Records where the family begins and where its samples would begin. The destructor compares
    // the text size with the latter, so the check runs when the enclosing block ends.
    TFamily(std::string &out, const char *name, const char *type, const char *help) : m_out(out)
    {
        m_start = out.size();
        out.append("# HELP ").append(name).append(" ").append(help).append("\n# TYPE ").append(name).append(" ").append(type).append("\n");
        m_samples = out.size();
    }
    ~TFamily()
    {
        if (m_out.size() == m_samples)
            m_out.resize(m_start);
    }
    // Copying is deleted because the object holds a reference and positions into one string.
    TFamily(const TFamily &) = delete;
    TFamily &operator=(const TFamily &) = delete;

private:
    std::string &m_out;
    size_t m_start = 0;
    size_t m_samples = 0;
};

// `{uid="…"` of every series of one item.
std::string UidLabel(const TItemMetrics &item)
{
    // The label set is left open; callers append more labels and the closing brace.
    std::string l("{uid=\"");
    AppendLabelValue(l, item.Uid);
    l.push_back('"');
    return l;
}

// The value names of the item's columns as label values: a missing name is the column's
// number, a name that an earlier column already has gets "#" and the column's number.
std::vector<std::string> ValueLabels(const TItemMetrics &item, qsizetype columns)
{
    std::vector<std::string> labels;
    labels.reserve(size_t(columns));
    for (qsizetype c = 0; c < columns; ++c) {
        // Example: names {"t","t"} give "t" and "t#2"; a single name over three columns gives "t",
        // "2" and "3".
        QString name = c < item.Names.size() ? item.Names.at(c) : QString::number(c + 1);
        if (c < item.Names.size() && item.Names.indexOf(name) < c)
            name += QLatin1Char('#') + QString::number(c + 1);
        // Each string ends inside the row label's quotes, so the row number and "\"} " can follow.
        std::string l(",value=\"");
        AppendLabelValue(l, name);
        l.append("\",row=\"");
        labels.push_back(std::move(l));
    }
    return labels;
}

void AppendItemValues(std::string &out, const TItemMetrics &item, const std::string &head, const QLocale &c)
{
    // Rows may differ in length; labels are made for the widest row so every column index has one.
    qsizetype columns = 0;
    for (const TVarArray &row : item.Rows)
        columns = std::max(columns, row.size());
    if (columns == 0)
        return;
    const std::vector<std::string> labels = ValueLabels(item, columns);
    for (qsizetype r = 0; r < item.Rows.size(); ++r) {
        const TVarArray &row = item.Rows.at(r);
        for (qsizetype col = 0; col < row.size(); ++col) {
            // start lets a cell without a number be undone: its line prefix is cut off again.
            const size_t start = out.size();
            out.append("orvane_item_value").append(head).append(labels[size_t(col)]);
            // Rows are numbered from 1.
            AppendPlain(out, r + 1);
            out.append("\"} ");
            if (AppendSample(out, row.at(col), c))
                out.push_back('\n');
            else
                out.resize(start);
        }
    }
}

// The first `max` characters of `text`, never half of a surrogate pair.
QStringView Cut(QStringView text, qsizetype max)
{
    qsizetype i = 0;
    // n counts characters and i counts UTF-16 units; a complete pair moves i by two, a lone
    // surrogate by one. Example: with max 1, a text starting with an emoji keeps both units.
    for (qsizetype n = 0; i < text.size() && n < max; ++n)
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(i);
}

void AppendItemInfo(std::string &out, const TItemMetrics &item, const std::string &head)
{
    out.append("orvane_item_info").append(head).append(",item=\"");
    AppendLabelValue(out, item.Keyword);
    out.push_back('"');
    if (!item.Rows.isEmpty()) {
        const TVarArray &row = item.Rows.first();
        // "uid" and "item" are already in use, so a column with either name gets a suffix.
        QStringList used{QStringLiteral("uid"), QStringLiteral("item")};
        int labels = 0;
        for (qsizetype col = 0; col < row.size() && labels < MaxInfoLabels; ++col) {
            const Variant &v = row.at(col);
            // Non-text cells are skipped and do not count toward MaxInfoLabels.
            if (!v.isString())
                continue;
            const QString base = MetricsLabelName(col < item.Names.size() ? item.Names.at(col)
                                                                           : QStringLiteral("value_%1").arg(col + 1));
            QString name = base;
            // "_2", never "__2" (reserved).
            for (int n = 2; used.contains(name); ++n)
                name = (base.endsWith(QLatin1Char('_')) ? base : base + QLatin1Char('_')) + QString::number(n);
            used.append(name);
            // toLatin1 loses nothing, because MetricsLabelName keeps only ASCII letters, digits
            // and underscores.
            out.append(",").append(name.toLatin1().constData()).append("=\"");
            AppendLabelValue(out, Cut(v.stringRef(), MaxInfoValueLength));
            out.push_back('"');
            ++labels;
        }
    }
    out.append("} 1\n");
}

} // namespace

TItemMetrics ItemMetrics(const TConfigItem &item)
{
    TItemMetrics m;
    m.Uid = item.uid.toLower();
    m.Keyword = item.ID;
    m.Names = item.RawData.Titles;
    m.Rows = item.RawData.RawValues;
    // Dates become Unix seconds here, once per collection: a local date needs the zone's
    // rules, too dear to look up for every value of every scrape.
    // The rows stay shared with the item unless they hold a date.
    const auto holdsDate = [](const TDataArray &rows) {
        for (const TVarArray &row : rows)
            for (const Variant &v : row)
                if (v.isDate())
                    return true;
        return false;
    };
    // The rows are scanned first because the loop below takes non-const references, and that would
    // detach the shared Qt containers even if nothing changed.
    if (holdsDate(m.Rows)) {
        for (TVarArray &row : m.Rows) {
            for (Variant &v : row) {
                if (!v.isDate())
                    continue;
                const QDateTime dt = QDateTimeFromDateTime(v.toDouble(nullptr, QLocale::c()));
                // An invalid date is replaced with a null value rather than a number.
                v = dt.isValid() ? Variant(double(dt.toMSecsSinceEpoch()) / 1000.0) : Variant::null();
            }
        }
    }
    // A collection time of 0 leaves the optional empty, and the item then gets no timestamp
    // series.
    if (item.RawData.CollectedTime != 0) {
        const QDateTime dt = QDateTimeFromDateTime(item.RawData.CollectedTime);
        if (dt.isValid())
            m.CollectedUnixSeconds = double(dt.toMSecsSinceEpoch()) / 1000.0;
    }
    // Only a flag; the error text does not appear on the page.
    m.Error = !item.RawData.LastError.isEmpty();
    m.AlarmCount = int(item.Alarms.size());
    m.AlarmsActive = item.AlarmsActive;
    return m;
}

QString MetricsLabelName(const QString &text)
{
    QString name;
    name.reserve(text.size() + 1);
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        // Example: "Temp °C" becomes "Temp__C" and "1st" becomes "_1st". A high surrogate becomes
        // "_", and the low surrogate after it is dropped, so one character gives one "_".
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
        // A surrogate pair is one character: one "_" for it.
        if (ch.isLowSurrogate() && !name.isEmpty() && name.back() == QLatin1Char('_') && !keep)
            continue;
        name += keep ? ch : QLatin1Char('_');
    }
    if (name.isEmpty() || name.front().isDigit())
        name.prepend(QLatin1Char('_'));
    // Extra leading underscores are removed: "__x" and "___x" both become "_x".
    while (name.startsWith(QLatin1String("__")))
        name.remove(0, 1);
    return name;
}

void AppendLabelValue(std::string &out, QStringView text)
{
    // Pure ASCII with nothing to escape is copied byte by byte, without a UTF-8 conversion.
    bool plain = true;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u >= 0x80 || u == '\\' || u == '"' || u == '\n') {
            plain = false;
            break;
        }
    }
    if (plain) {
        for (const QChar ch : text)
            out.push_back(char(ch.unicode()));
        return;
    }
    // Escaping works on the UTF-8 bytes; a multi-byte sequence never contains these ASCII bytes,
    // so it passes through whole.
    const QByteArray utf8 = text.toUtf8();
    for (const char b : utf8) {
        switch (b) {
        case '\\': out.append("\\\\"); break;
        case '"': out.append("\\\""); break;
        case '\n': out.append("\\n"); break;
        default: out.push_back(b);
        }
    }
}

QByteArray MetricsPage(const TMetricsItems &items, const TProgramMetrics &program)
{
    // The C locale keeps value conversion independent of the user's locale settings.
    const QLocale c = QLocale::c();
    std::string out;
    out.reserve(size_t(4096 + items.size() * 1024));
    {
        TFamily f(out, "orvane_build_info", "gauge", "The running program's version.");
        out.append("orvane_build_info{version=\"");
        AppendLabelValue(out, program.Version);
        out.append("\"} 1\n");
    }
    {
        TFamily f(out, "orvane_items_loaded", "gauge", "Items of the configuration last loaded.");
        out.append("orvane_items_loaded ");
        AppendPlain(out, program.ItemsLoaded);
        out.push_back('\n');
    }
    {
        TFamily f(out, "orvane_config_reloads_total", "counter", "Configuration loads after the first one.");
        out.append("orvane_config_reloads_total ");
        AppendPlain(out, program.ConfigReloads);
        out.push_back('\n');
    }
    {
        TFamily f(out, "orvane_collector_pass_seconds", "histogram", "Time of one pass of the collector over the items.");
        const TPassHistogram &h = program.CollectorPasses;
        // Cumulative entries past the end of CollectorPassBounds are labelled +Inf.
        for (size_t i = 0; i < h.Cumulative.size(); ++i) {
            out.append("orvane_collector_pass_seconds_bucket{le=\"");
            if (i < CollectorPassBounds.size())
                AppendPlain(out, CollectorPassBounds[i]);
            else
                out.append("+Inf");
            out.append("\"} ");
            AppendPlain(out, h.Cumulative[i]);
            out.push_back('\n');
        }
        out.append("orvane_collector_pass_seconds_sum ");
        AppendDouble(out, h.SumSeconds);
        out.append("\norvane_collector_pass_seconds_count ");
        AppendPlain(out, h.Count);
        out.push_back('\n');
    }
    // The two process families appear only when the figure was measured.
    if (program.CpuSeconds) {
        TFamily f(out, "process_cpu_seconds_total", "counter", "User and system processor time of the process in seconds.");
        out.append("process_cpu_seconds_total ");
        AppendDouble(out, *program.CpuSeconds);
        out.push_back('\n');
    }
    if (program.ResidentBytes) {
        TFamily f(out, "process_resident_memory_bytes", "gauge", "Resident memory of the process in bytes.");
        out.append("process_resident_memory_bytes ");
        AppendPlain(out, *program.ResidentBytes);
        out.push_back('\n');
    }

    std::vector<std::string> heads;
    heads.reserve(size_t(items.size()));
    for (const auto &item : items)
        heads.push_back(UidLabel(*item));

    {
        TFamily f(out, "orvane_item_value", "gauge",
                  "Numeric raw values of the items: booleans as 0 or 1, dates as Unix seconds.");
        for (qsizetype i = 0; i < items.size(); ++i) {
            // head is a copy, so the item label added here stays out of the later families, which
            // start from the bare uid label.
            std::string head = heads[size_t(i)];
            head.append(",item=\"");
            AppendLabelValue(head, items.at(i)->Keyword);
            head.push_back('"');
            AppendItemValues(out, *items.at(i), head, c);
        }
    }
    {
        TFamily f(out, "orvane_item_info", "gauge", "Text values of the first row of the items, as labels.");
        for (qsizetype i = 0; i < items.size(); ++i)
            AppendItemInfo(out, *items.at(i), heads[size_t(i)]);
    }
    {
        TFamily f(out, "orvane_item_collected_timestamp_seconds", "gauge", "When the items were last collected, in Unix seconds.");
        for (qsizetype i = 0; i < items.size(); ++i) {
            // An item that has never been collected gets no timestamp line.
            if (!items.at(i)->CollectedUnixSeconds)
                continue;
            out.append("orvane_item_collected_timestamp_seconds").append(heads[size_t(i)]).append("} ");
            AppendDouble(out, *items.at(i)->CollectedUnixSeconds);
            out.push_back('\n');
        }
    }
    {
        TFamily f(out, "orvane_item_error", "gauge", "1 while the item's last collection left an error.");
        for (qsizetype i = 0; i < items.size(); ++i)
            out.append("orvane_item_error").append(heads[size_t(i)]).append(items.at(i)->Error ? "} 1\n" : "} 0\n");
    }
    {
        TFamily f(out, "orvane_alarm_active", "gauge", "1 while the alarm condition (numbered as written) holds for a row of the item.");
        for (qsizetype i = 0; i < items.size(); ++i) {
            const TItemMetrics &item = *items.at(i);
            for (int a = 0; a < item.AlarmCount; ++a) {
                out.append("orvane_alarm_active").append(heads[size_t(i)]).append(",line=\"");
                AppendPlain(out, a + 1);
                // AlarmsActive may be shorter than AlarmCount, and missing entries count as 0.
                // Conditions are numbered from 1, so the third condition has line="3".
                const bool active = a < item.AlarmsActive.size() && item.AlarmsActive.at(a);
                out.append(active ? "\"} 1\n" : "\"} 0\n");
            }
        }
    }
    // The finished text is copied into the returned QByteArray.
    return QByteArray(out.data(), qsizetype(out.size()));
}
