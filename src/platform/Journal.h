#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Entries of the systemd journal, newest first.
struct TJournalEntry
{
    qint64 RealtimeUsec = 0;
    QString MessageId;
    std::optional<int> Priority;
    std::optional<int> Facility;
    QString Identifier; // SYSLOG_IDENTIFIER
    QString Command;    // _COMM
    QString Unit;       // _SYSTEMD_UNIT
    QString Hostname;
    QString Message;
    QString Pid;
};

// Which entries: the system's files; the system's and the current user's; or those of the
// authorisation facilities (auth, authpriv) in the system's files.
enum class TJournalSet { System, SystemAndUser, Security };

struct TJournalQuery
{
    TJournalSet Set = TJournalSet::System;
    QString Directory; // journal files of this folder; empty: the machine's journal
    int MaxMatches = 1;
    // Entries looked at in one read, matching or not: a rare match never walks the whole journal.
    int MaxExamined = 10000;
    // Whether an entry counts; null: every one.
    std::function<bool(const TJournalEntry &)> Accept;
};

// False, with *error, when the journal cannot be opened.
bool ReadJournal(const TJournalQuery &query, QList<TJournalEntry> &entries, QString *error = nullptr);
