/*
 * Fills an EVENTLOG item from the systemd journal. The "log" option chooses the journal set, and
 * "journal-dir", "maxrows" and "filter" shape the query. Each entry ReadJournal returns becomes
 * one row of ten columns. The helpers map journal fields to event-log columns: priority to event
 * type, identifier, command or unit to source name, and the message id's first four hex digits to
 * an event id. An unknown log name or an unreadable journal sets LastError and adds no rows.
 */
#include "providers/EventLog.h"

#include "core/DateTime.h"
#include "core/EnvVars.h"
#include "core/Filter.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/UnixTime.h"
#include "platform/Journal.h"

namespace {

// The event type of a syslog priority: 1 error, 2 warning, 4 information.
int EventType(const std::optional<int> &priority)
{
    // An entry without a priority counts as 6. Priorities 0 to 3 give type 1, priority 4 gives 2,
    // and 5 and above give 4.
    const int p = priority.value_or(6);
    if (p <= 3)
        return 1;
    return p == 4 ? 2 : 4;
}

QString SourceName(const TJournalEntry &e)
{
    // The identifier comes first, then the command, and the unit only when both are empty.
    if (!e.Identifier.isEmpty())
        return e.Identifier;
    return e.Command.isEmpty() ? e.Unit : e.Command;
}

int EventId(const QString &messageId)
{
    bool ok = false;
    // For "a1b2..." the id is 0xA1B2 = 41394. Ids shorter than four characters or not hexadecimal
    // give 0.
    const int id = messageId.left(4).toInt(&ok, 16);
    return ok && messageId.size() >= 4 ? id : 0;
}

} // namespace

void GetEventLog(PConfigItem pItem)
{
    TConfigItem &item = *pItem;
    const QString method = QStringLiteral("GetEventLog");
    const QString log = OptionText(item, QStringLiteral("log")).trimmed();
    WriteLog(method, log, logDebug);
    // An empty log name returns quietly, without titles or an error.
    if (log.isEmpty())
        return;
    TJournalQuery query;
    if (log.compare(QLatin1String("System"), Qt::CaseInsensitive) == 0)
        query.Set = TJournalSet::System;
    else if (log.compare(QLatin1String("Application"), Qt::CaseInsensitive) == 0)
        query.Set = TJournalSet::SystemAndUser;
    else if (log.compare(QLatin1String("Security"), Qt::CaseInsensitive) == 0)
        query.Set = TJournalSet::Security;
    else {
        item.RawData.LastError = QStringLiteral("Event log \"%1\" cannot be opened (System, Application or Security)").arg(log);
        return;
    }
    QString dir = ExpandEnvVars(OptionText(item, QStringLiteral("journal-dir")));
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    query.Directory = dir;
    // At least one row, and one when the option is absent.
    query.MaxMatches = qMax(1, OptionInt(item, QStringLiteral("maxrows"), 1));
    query.MaxExamined = EventLogScanLimit;
    const QString filter = OptionText(item, QStringLiteral("filter"));
    // Only a MatchFilter result of 1 accepts an entry. The filter is captured by reference, which
    // holds because it outlives ReadJournal.
    query.Accept = [&filter](const TJournalEntry &e) { return MatchFilter(SourceName(e), filter) == 1; };
    QList<TJournalEntry> entries;
    QString error;
    if (!ReadJournal(query, entries, &error)) {
        item.RawData.LastError = QStringLiteral("Event log \"%1\" cannot be opened: %2").arg(log, error);
        return;
    }
    SetStringArray(item.RawData.Titles,
                   {QStringLiteral("datetime"), QStringLiteral("eventid"), QStringLiteral("eventtype"), QStringLiteral("taskcategory"),
                    QStringLiteral("sourcename"), QStringLiteral("computername"), QStringLiteral("param1"), QStringLiteral("param2"),
                    QStringLiteral("param3"), QStringLiteral("param4")});
    for (const TJournalEntry &e : std::as_const(entries)) {
        // Microseconds are cut to whole seconds. A missing facility leaves the category empty, and
        // param4 is always an empty string.
        SetDataArray(item.RawData.RawValues,
                     {Variant(DateTimeText(UnixToLocalDateTime(e.RealtimeUsec / 1000000))), Variant(qint32(EventId(e.MessageId))),
                      Variant(qint32(EventType(e.Priority))), e.Facility ? Variant(qint32(*e.Facility)) : Variant(),
                      Variant(SourceName(e)), Variant(e.Hostname), Variant(e.Message), Variant(e.Pid), Variant(e.Unit), Variant(QString())},
                     true);
    }
}
