/*
 * Reads the newest entries of the systemd journal, newest first, into TJournalEntry records.
 * TJournal owns the sd_journal handle, and Field and Number read one field of the current entry as
 * text or as an integer. ReadJournal opens either the local journals or a given directory, and for
 * the Security set it keeps only two syslog facility values. It then seeks to the tail and steps
 * backward until it has MaxMatches kept entries, has visited MaxExamined entries, or reaches the
 * journal's start.
 */
#include "platform/Journal.h"

#include <QFile>

#include <cstring>
#include <systemd/sd-journal.h>

namespace {

// Owns the journal handle; the destructor closes it, so every return path in ReadJournal releases
// it.
class TJournal
{
public:
    ~TJournal()
    {
        if (j)
            sd_journal_close(j);
    }
    sd_journal *j = nullptr;
};

// Gives a null QString when the field is missing, cannot be read or is shorter than its own name.
QString Field(sd_journal *j, const char *name)
{
    const void *data = nullptr;
    size_t length = 0;
    if (sd_journal_get_data(j, name, &data, &length) < 0)
        return QString();
    // sd_journal_get_data yields "NAME=value", so the prefix is the name plus '='. For example,
    // "_PID=42" has length 7 and prefix 5, which leaves "42".
    const size_t prefix = std::strlen(name) + 1;
    if (length < prefix)
        return QString();
    return QString::fromUtf8(static_cast<const char *>(data) + prefix, qsizetype(length - prefix));
}

// toInt fails on a null string, so a missing field and a non-numeric one both give nullopt.
std::optional<int> Number(sd_journal *j, const char *name)
{
    bool ok = false;
    const int v = Field(j, name).toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

bool ReadJournal(const TJournalQuery &query, QList<TJournalEntry> &entries, QString *error)
{
    entries.clear();
    TJournal journal;
    const int flags = query.Set == TJournalSet::SystemAndUser ? (SD_JOURNAL_SYSTEM | SD_JOURNAL_CURRENT_USER) : SD_JOURNAL_SYSTEM;
    const int rc = query.Directory.isEmpty()
                       ? sd_journal_open(&journal.j, flags | SD_JOURNAL_LOCAL_ONLY)
                       : sd_journal_open_directory(&journal.j, QFile::encodeName(query.Directory).constData(), flags);
    if (rc < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(-rc));
        return false;
    }
    if (query.Set == TJournalSet::Security) {
        // Matches of one field are alternatives.
        sd_journal_add_match(journal.j, "SYSLOG_FACILITY=4", 0);
        sd_journal_add_match(journal.j, "SYSLOG_FACILITY=10", 0);
    }
    // An empty journal, or one whose tail cannot be found, is not an error: the list stays empty
    // and true is returned.
    if (sd_journal_seek_tail(journal.j) < 0)
        return true;
    int examined = 0;
    // Entries rejected by Accept still count toward MaxExamined, which bounds the work when the
    // filter keeps few entries.
    while (entries.size() < query.MaxMatches && examined < query.MaxExamined && sd_journal_previous(journal.j) > 0) {
        ++examined;
        TJournalEntry e;
        uint64_t usec = 0;
        if (sd_journal_get_realtime_usec(journal.j, &usec) >= 0)
            e.RealtimeUsec = qint64(usec);
        e.MessageId = Field(journal.j, "MESSAGE_ID");
        e.Priority = Number(journal.j, "PRIORITY");
        e.Facility = Number(journal.j, "SYSLOG_FACILITY");
        e.Identifier = Field(journal.j, "SYSLOG_IDENTIFIER");
        e.Command = Field(journal.j, "_COMM");
        e.Unit = Field(journal.j, "_SYSTEMD_UNIT");
        e.Hostname = Field(journal.j, "_HOSTNAME");
        e.Message = Field(journal.j, "MESSAGE");
        e.Pid = Field(journal.j, "_PID");
        if (!query.Accept || query.Accept(e))
            entries << e;
    }
    return true;
}
