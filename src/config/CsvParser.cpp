/*
 * ParseCsv hands the text to a TCsvParse, which holds references to the caller's titles and rows
 * and walks the text one character at a time through three states: record start, inside a field,
 * and after a field. Characters collect in m_field through StartField and Append. EndField moves
 * the finished field into m_record, and EndRecord fits that record to fieldCount and sends it to
 * the titles or the rows. Reserve caps field length and Fail throws TCsvError. A field or record
 * still open when the text ends is never passed on.
 */
#include "config/CsvParser.h"

#include "core/SharedState.h"

namespace {

constexpr int BufferStep = 128;
constexpr int BufferLimit = 8192;

class TCsvParse
{
public:
    TCsvParse(int fieldCount, bool header, TStringArray &titles, TDataArray &rows)
        : m_fieldCount(fieldCount), m_header(header), m_titles(titles), m_rows(rows)
    {
    }

    void Fail(const char *reason) const
    {
        // m_records counts completed records, so the number in the message is the records finished
        // before this one.
        throw TCsvError(QStringLiteral("Error in line: %1. %2").arg(m_records).arg(QLatin1String(reason)).toStdString());
    }

    // Makes room for one more character in the field buffer.
    void Reserve()
    {
        // m_capacity grows in steps of 128 and is never reset, so only the size of the current
        // field decides when the next step is asked for. A step that would pass 8192 fails.
        if (m_field.size() < m_capacity)
            return;
        if (m_capacity + BufferStep > BufferLimit)
            Fail("Field data too long");
        m_capacity += BufferStep;
    }

    void Append(QChar c)
    {
        m_field += c;
        // Only unquoted blanks (codes 1 to 32) count as trailing. Any other character resets the
        // count, so blanks inside a field survive while trailing ones are chopped in EndField.
        if (!m_quoted && c.unicode() >= 1 && c.unicode() <= 32)
            ++m_trailingBlanks;
        else
            m_trailingBlanks = 0;
    }

    void EndField()
    {
        if (!m_quoted && m_trailingBlanks > 0)
            m_field.chop(m_trailingBlanks);
        m_record.append(Variant(m_field));
        m_field.clear();
        m_trailingBlanks = 0;
        m_quoted = false;
    }

    void EndRecord()
    {
        // With fieldCount 3, the record a,b gets the noresults text as a third field, and a,b,c,d
        // is cut to a,b,c.
        if (m_fieldCount > 0 && m_record.size() != m_fieldCount) {
            if (m_record.size() > m_fieldCount) {
                m_record.resize(m_fieldCount);
            } else {
                const QString missing = TextStrings()->noresults;
                while (m_record.size() < m_fieldCount)
                    m_record.append(Variant(missing));
            }
        }
        // The header record is fitted to fieldCount before its fields become titles.
        if (m_header && m_records == 0) {
            for (const Variant &v : m_record)
                m_titles.append(v.toString());
        } else {
            m_rows.append(m_record);
        }
        m_record.clear();
        ++m_records;
    }

    void StartField(QChar c)
    {
        if (c == QLatin1Char('"'))
            m_quoted = true;
        else
            Append(c);
    }

    void Run(const QString &text, QChar delimiter)
    {
        enum { RecordStart = 1, InField = 2, AfterField = 3 } state = RecordStart;
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = text.at(i);
            const char16_t u = c.unicode();
            // A NUL is dropped before Reserve, so it counts toward nothing.
            if (u == 0)
                continue;
            Reserve();
            const bool lineEnd = u == 13 || u == 10;
            const bool blank = u <= 32;
            switch (state) {
            case RecordStart:
                if (c == delimiter)
                    Fail("New line can not start with Delimiter");
                // Blanks, CR and LF are skipped here, so leading blanks, empty lines and the LF of
                // a CR LF never start a record.
                if (blank)
                    break;
                StartField(c);
                state = InField;
                break;
            case InField:
                if (m_quoted) {
                    if (c == QLatin1Char('"')) {
                        // A doubled quote inside quotes adds one quote, and i skips the second.
                        if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                            m_field += c;
                            ++i;
                        } else {
                            // The closing quote ends the field at once. Text after it up to the
                            // delimiter starts a new field in AfterField.
                            EndField();
                            state = AfterField;
                        }
                    } else {
                        m_field += c;
                    }
                } else if (lineEnd) {
                    EndField();
                    EndRecord();
                    state = RecordStart;
                } else if (c == delimiter) {
                    EndField();
                    state = AfterField;
                } else {
                    Append(c);
                }
                break;
            case AfterField:
                if (lineEnd) {
                    EndRecord();
                    state = RecordStart;
                } else if (blank || c == delimiter) {
                    break;
                } else {
                    StartField(c);
                    state = InField;
                }
                break;
            }
        }
    }

private:
    int m_fieldCount;
    bool m_header;
    TStringArray &m_titles;
    TDataArray &m_rows;
    QString m_field;
    int m_capacity = 0;
    int m_trailingBlanks = 0;
    bool m_quoted = false;
    TVarArray m_record;
    int m_records = 0;
};

} // namespace

void ParseCsv(const QString &text, int fieldCount, QChar delimiter, bool header, TStringArray &titles,
              TDataArray &rows)
{
    // Only titles is cleared, and rows keeps whatever it already held.
    titles.clear();
    TCsvParse parse(fieldCount, header, titles, rows);
    parse.Run(text, delimiter);
}
