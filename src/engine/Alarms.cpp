/*
 * Tests an item's alarm conditions against its data rows and keeps a process-wide history of the
 * alarms that fired. ParseAlarms reads the conditions from the option text. SetAlarms2 tests each
 * condition against each row, marks the condition active, colours the matching display line and
 * passes the alarm to AddAlarmHistory and SendSmtp. The history is a list of MaxRows records
 * guarded by a mutex and padded with empty records. GetAlarms, the provider of the ALARMS item,
 * applies its maxrows option and turns the non-empty entries into rows.
 */
#include "engine/Alarms.h"

#include "core/Colors.h"
#include "core/DateTime.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/UnixTime.h"
#include "engine/AlarmMail.h"
#include "engine/CompareValues.h"
#include "engine/Expansion.h"
#include "engine/Placeholders.h"

#include <QLocale>

#include <algorithm>
#include <mutex>

namespace {

// After each resize Entries holds exactly MaxRows records, newest first, with empty records (dt 0)
// at the end. CapacityWarned allows only one warning until ResetMaxAlarmRows clears it.
struct THistory
{
    std::mutex Mutex;
    QList<TAlarmsRec> Entries;
    int MaxRows = DefaultMaxAlarmRows;
    bool CapacityWarned = false;
};

THistory &History()
{
    static THistory h;
    return h;
}

// Drops records from the end, where the oldest ones are, or pads the list with empty records.
void ResizeLocked(THistory &h)
{
    while (h.Entries.size() > h.MaxRows)
        h.Entries.removeLast();
    while (h.Entries.size() < h.MaxRows)
        h.Entries.append(TAlarmsRec{});
}

} // namespace

void ParseAlarms(TConfigItem &item, const QString &spec)
{
    QString rest = spec;
    // Each pass takes the text between the next '(' and the ')' after it, then removes that part
    // from rest. For example, "(%1 > 90 0000FF)(x = y)" gives %1, >, 90 with colour 0000FF, then
    // x, =, y with no colour.
    for (;;) {
        const qsizetype open = rest.indexOf(QLatin1Char('('));
        if (open < 0)
            break;
        const qsizetype close = rest.indexOf(QLatin1Char(')'), open + 1);
        if (close < 0)
            break;
        const QString inner = rest.mid(open + 1, close - open - 1);
        rest.remove(0, close + 1);
        const qsizetype s1 = inner.indexOf(QLatin1Char(' '));
        // An entry with fewer than two spaces is skipped, but it has already been removed from
        // rest.
        if (s1 < 0)
            continue;
        const qsizetype s2 = inner.indexOf(QLatin1Char(' '), s1 + 1);
        if (s2 < 0)
            continue;
        const qsizetype s3 = inner.indexOf(QLatin1Char(' '), s2 + 1);
        TAlarmRec a;
        a.value1 = Variant(inner.left(s1));
        a.comp = inner.mid(s1 + 1, s2 - s1 - 1);
        a.value2 = Variant(s3 < 0 ? inner.mid(s2 + 1) : inner.mid(s2 + 1, s3 - s2 - 1));
        // The colour is everything after the third space, spaces included.
        a.color = s3 < 0 ? QString() : inner.mid(s3 + 1);
        item.Alarms.append(a);
    }
}

void SetAlarms2(TConfigItem &item)
{
    WriteLog(QStringLiteral("SetAlarms2"), item.uid + QLatin1Char(' ') + QString::number(item.Alarms.size()), logDebug);
    // Every condition starts each run as inactive.
    item.AlarmsActive = QList<bool>(item.Alarms.size(), false);
    if (item.Alarms.isEmpty())
        return;
    const QString regex = GetOption(item, QStringLiteral("regex"), Variant(QString())).toString();
    const QString regexr = GetOption(item, QStringLiteral("regexr"), Variant(QString())).toString();
    const QString display = item.Display;
    // Counts the '|' characters in Display, leaving out its last character, to get the display
    // lines per data row: both "a|b|" and "a|b" give 2.
    const int linesPerRow = 1 + int(display.left(qMax<qsizetype>(0, display.size() - 1)).count(QLatin1Char('|')));
    TItemData &d = item.RawData;

    for (int j = 0; j < item.Alarms.size(); ++j) {
        const TAlarmRec &alarm = item.Alarms.at(j);
        WriteLog(QStringLiteral("SetAlarms2"), item.uid + QLatin1Char(' ') + QString::number(j), logDebug);
        const QString v1 = alarm.value1.toString();
        const QString v2 = alarm.value2.toString();
        // A value2 starting with '%' refers to the previous run's values; when there are none, the
        // condition is skipped.
        if (v2.startsWith(QLatin1Char('%')) && d.LastRawValues.isEmpty())
            continue;
        for (qsizetype k = 0; k < d.RawValues.size(); ++k) {
            if (d.RawValues.at(k).isEmpty())
                continue;
            try {
                TVarArray row = d.RawValues.at(k);
                QString a = WmiReplaceValues(v1, item, row, regex, regexr);
                a = ReplaceValues(a, row, regex, regexr);
                a = ExpandVariablesAndExpressions(a);
                QString b = v2;
                // value2 is filled from the previous run's row with the same index. A row that has
                // no such earlier row compares against value2 as written.
                if (k < d.LastRawValues.size()) {
                    TVarArray last = d.LastRawValues.at(k);
                    b = WmiReplaceValues(b, d.Titles, last, QString(), QString());
                    b = ReplaceValues(b, last, QString(), QString());
                }
                b = ExpandVariablesAndExpressions(b);
                if (!CompareValues(a, b, alarm.comp))
                    continue;
                item.AlarmsActive[j] = true;

                // The line is the number of '|' up to the end of value1's first appearance in
                // Display. For example, with Display "cpu|%1|mem" and v1 "%1", at is 4, the line
                // is 1 and linesPerRow is 3, so row 2 gets index 7.
                const qsizetype at = v1.isEmpty() ? -1 : display.indexOf(v1);
                const int line = at < 0 ? 0 : int(display.left(at + v1.size()).count(QLatin1Char('|')));
                const int index = int(k) * linesPerRow + line;
                if (!alarm.color.isEmpty()) {
                    bool ok = false;
                    const qint32 colour = ParseBgrColor(ExpandVariablesAndExpressions(alarm.color), &ok);
                    // A colour that does not read as hexadecimal colours nothing.
                    if (ok)
                        item.AlarmsDisplay.append(TAlarmDisplayRecord{index, colour});
                    else
                        WriteLog(QStringLiteral("SetAlarms2"), item.uid + QStringLiteral(" invalid alarm colour: ") + alarm.color, logWarn);
                }
                // The text and result of that line; a line that is not there gives empty strings.
                const QString txt = index < d.Text.size() ? d.Text.at(index) : QString();
                const QString dis = index < d.Results.size() ? d.Results.at(index) : QString();
                AddAlarmHistory(txt, dis);
                SendSmtp(item, txt, dis);
                WriteLog(QStringLiteral("SetAlarms2"), txt + QStringLiteral(" : ") + dis, logWarn);
            } catch (const std::out_of_range &) {
                // A row or line that is not there ends this row's handling silently.
            }
        }
    }
}

void AddAlarmHistory(const QString &txt, const QString &dis)
{
    THistory &h = History();
    std::lock_guard<std::mutex> lock(h.Mutex);
    // Resizing first makes removeLast drop the oldest record or a padding one, so the size stays
    // MaxRows.
    if (h.Entries.size() != h.MaxRows)
        ResizeLocked(h);
    h.Entries.removeLast();
    h.Entries.prepend(TAlarmsRec{NowDateTime(), txt, dis});
}

QList<TAlarmsRec> AlarmHistory()
{
    THistory &h = History();
    std::lock_guard<std::mutex> lock(h.Mutex);
    return h.Entries;
}

void SetMaxAlarmRows(int rows)
{
    THistory &h = History();
    bool warn = false;
    {
        std::lock_guard<std::mutex> lock(h.Mutex);
        if (rows > AlarmHistoryCapacity) {
            warn = !h.CapacityWarned;
            h.CapacityWarned = true;
        }
        // Any value below 2, including 0 and negatives, gives 1; 5000 gives 1000 with a warning.
        h.MaxRows = rows < 2 ? 1 : std::min(rows, AlarmHistoryCapacity);
        if (h.Entries.size() != h.MaxRows)
            ResizeLocked(h);
    }
    // The warning is written after the mutex has been released.
    if (warn)
        WriteLog(QStringLiteral("SetMaxAlarmRows"),
                 QStringLiteral("maxrows %1 is more than the alarm history holds; %2 rows kept")
                     .arg(rows)
                     .arg(AlarmHistoryCapacity),
                 logWarn);
}

int MaxAlarmRows()
{
    THistory &h = History();
    std::lock_guard<std::mutex> lock(h.Mutex);
    return h.MaxRows;
}

void ResetMaxAlarmRows()
{
    // Only the size is restored; the entries are resized when the next alarm arrives or the
    // ALARMS item runs, so a reload alone loses nothing.
    THistory &h = History();
    std::lock_guard<std::mutex> lock(h.Mutex);
    h.MaxRows = DefaultMaxAlarmRows;
    h.CapacityWarned = false;
}

void GetAlarms(PConfigItem item)
{
    WriteLog(QStringLiteral("GetAlarms"), QString(), logDebug);
    // maxrows defaults to the current size, so an item without the option leaves the size as it
    // is.
    SetMaxAlarmRows(GetOption(*item, QStringLiteral("maxrows"), Variant(qint32(MaxAlarmRows()))).toInt());
    const QList<TAlarmsRec> entries = AlarmHistory();
    // The newest entry comes first, so an empty first record means no alarm has been recorded yet.
    if (entries.isEmpty() || entries.first().dt <= 0)
        return;
    const QLocale locale = QLocale::system();
    int count = 0;
    for (int i = 0; i < entries.size(); ++i) {
        const TAlarmsRec &e = entries.at(i);
        // Skips padding records.
        if (e.dt <= 0)
            continue;
        const QDateTime dt = QDateTimeFromDateTime(e.dt);
        const QDate date = dt.date();
        const QTime time = dt.time();
        // Reads the date and time shown on the wall clock as if they were UTC.
        const qint64 unix = qint64(QDateTime(date, time, Qt::UTC).toSecsSinceEpoch());
        const QString shortDate = locale.toString(date, QLocale::ShortFormat);
        const QString shortTime = locale.toString(time, QLocale::ShortFormat);
        // Qt's dayOfWeek runs from Monday 1 to Sunday 7; "% 7 + 1" turns that into Sunday 1,
        // Monday 2, and so on to Saturday 7.
        SetDataArray(item->RawData.RawValues,
                     TVarArray{Variant(qint32(date.dayOfWeek() % 7 + 1)), Variant(qint32(date.day())),
                               Variant(qint32(date.month())), Variant(qint32(date.year())), Variant(qint32(time.hour())),
                               Variant(qint32(time.minute())), Variant(qint32(time.second())), Variant(unix),
                               Variant(shortDate), Variant(shortTime), Variant(locale.toString(date, QLocale::LongFormat)),
                               Variant(LongTimeText(time, locale)), Variant(e.txt), Variant(e.dis)},
                     true);
        WriteLog(QStringLiteral("GetAlarms"),
                 QStringLiteral("%1: %2 %3 %4 : %5").arg(i).arg(shortDate, shortTime, e.txt, e.dis), logDebug);
        ++count;
    }
    // The titles follow the order of the values in each row.
    SetStringArray(item->RawData.Titles,
                   {QStringLiteral("dow"), QStringLiteral("day"), QStringLiteral("month"), QStringLiteral("year"),
                    QStringLiteral("hour"), QStringLiteral("minute"), QStringLiteral("second"), QStringLiteral("unix"),
                    QStringLiteral("short_date"), QStringLiteral("short_time"), QStringLiteral("long_date"),
                    QStringLiteral("long_time"), QStringLiteral("alarm_text"), QStringLiteral("alarm_display")});
    WriteLog(QStringLiteral("GetAlarms"), QStringLiteral("%1 alarms.").arg(count), logData);
}
