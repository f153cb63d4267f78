#include "exchange/CsvTail.h"

#include <QByteArray>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

TCsvTailScanner::TCsvTailScanner(qint64 offset)
    : m_offset(offset)
    , m_wholeEnd(offset)
{
}

void TCsvTailScanner::Feed(const char *bytes, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i, ++m_offset) {
        const char c = bytes[i];
        m_lastWasCr = false;
        if (m_state == csQuoteInQuoted) {
            if (c == '"') {
                m_state = csQuoted; // a doubled quote is one quote of the text
                continue;
            }
            m_state = csAfterField; // the field ended; the byte is read after it
        }
        switch (m_state) {
        case csQuoted:
            if (c == '"')
                m_state = csQuoteInQuoted;
            break;
        case csUnquoted:
            if (c == '\n' || c == '\r')
                EndRecord(c);
            else if (c == ',')
                m_state = csAfterField;
            break; // a quote inside an unquoted field is text
        case csAfterField:
            if (c == '\n' || c == '\r')
                EndRecord(c);
            else if (c == '"')
                m_state = csQuoted;
            else if (c != ',' && uchar(c) > 32)
                m_state = csUnquoted;
            break; // blanks and further delimiters are skipped
        case csRecordStart:
            if (c == '\n')
                m_wholeEnd = m_offset + 1;
            else if (c == '"')
                m_state = csQuoted;
            else if (c == ',')
                m_state = csAfterField;
            else if (uchar(c) > 32)
                m_state = csUnquoted;
            // other blanks, CR included, are skipped as the reader skips them
            break;
        case csQuoteInQuoted:
            break;
        }
    }
}

void TCsvTailScanner::EndRecord(char lineEnd)
{
    // The reader ends the record at either byte; the record is whole once its LF is there.
    if (lineEnd == '\n')
        m_wholeEnd = m_offset + 1;
    else
        m_lastWasCr = true;
    m_state = csRecordStart;
}

bool TCsvTailScanner::EndsInRecordCr() const
{
    return m_lastWasCr && m_state == csRecordStart;
}

bool MendCsvTail(int fd, qint64 from, qint64 &size, QString &note)
{
    note.clear();
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    size = st.st_size;
    if (from < 0 || from > size)
        from = 0; // the file is not the one remembered: read it all
    TCsvTailScanner scan(from);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (scan.End() < size) {
        const ssize_t n = ::pread(fd, buffer.data(), size_t(std::min<qint64>(buffer.size(), size - scan.End())), scan.End());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break; // someone made it shorter meanwhile; what was read is judged
        scan.Feed(buffer.constData(), n);
    }
    if (scan.WholeEnd() == scan.End()) {
        size = scan.End();
        return true;
    }
    if (scan.EndsInRecordCr()) {
        for (;;) {
            const ssize_t n = ::write(fd, "\n", 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n != 1)
                return false;
            break;
        }
        size = scan.End() + 1;
        note = QStringLiteral("the last line lacked its line feed; completed it");
        return true;
    }
    if (::ftruncate(fd, scan.WholeEnd()) != 0)
        return false;
    note = QStringLiteral("the last line was cut off (%1 bytes from offset %2); removed it")
               .arg(scan.End() - scan.WholeEnd())
               .arg(scan.WholeEnd());
    size = scan.WholeEnd();
    return true;
}
