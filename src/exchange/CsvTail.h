#pragma once

#include <QString>
#include <QtGlobal>

// The end of a CSV file that a crash may have cut off in the middle of a record. Records are
// read as the CSV reader reads them: a line end inside a quoted field belongs to the field, a
// quote inside an unquoted field is text, and a record ends at its LF (CR LF as written here,
// a bare LF from other writers).

// Reads CSV bytes piece by piece (UTF-8 or any encoding that keeps ASCII bytes as they are).
class TCsvTailScanner
{
public:
    // `offset` is where the first byte fed lies in the file; it must be the start of a record.
    explicit TCsvTailScanner(qint64 offset = 0);
    void Feed(const char *bytes, qsizetype length);
    // Offset just after the last whole record seen (the starting offset when there is none).
    qint64 WholeEnd() const { return m_wholeEnd; }
    // Offset after the last byte fed.
    qint64 End() const { return m_offset; }
    // True when the bytes end with the CR of a record's line end: only its LF is missing.
    bool EndsInRecordCr() const;

private:
    enum TState { csRecordStart, csUnquoted, csQuoted, csQuoteInQuoted, csAfterField };
    void EndRecord(char lineEnd);
    TState m_state = csRecordStart;
    qint64 m_offset = 0;
    qint64 m_wholeEnd = 0;
    bool m_lastWasCr = false;
};

// Makes the file open as `fd` end with a whole record before more are appended. `from` is an
// offset known to start a record (0 when nothing is known). A record that lacks only its LF gets
// it; the bytes of a record cut off before its line end are cut off the file. `size` receives the
// file's size afterwards; `note` says what was done (empty when the file was whole). False when
// the file cannot be read or changed (errno set).
bool MendCsvTail(int fd, qint64 from, qint64 &size, QString &note);
