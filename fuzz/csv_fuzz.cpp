// The CSV parser. The input's first line holds the parser's settings: a field count (digits,
// may be empty), then the delimiter character, then "h" for a header line; for example "3;h" or
// ",". The rest is the CSV text. A first line that does not fit that form is CSV text itself
// (field count 0, comma, no header).

#include "FuzzSupport.h"

#include "config/CsvParser.h"

namespace {

struct TSettings
{
    int fieldCount = 0;
    QChar delimiter = QLatin1Char(',');
    bool header = false;
};

bool ReadSettings(const QString &line, TSettings &s)
{
    qsizetype i = 0;
    while (i < line.size() && line.at(i).isDigit() && i < 4)
        ++i;
    if (i == line.size() || line.size() - i > 2)
        return false;
    s.fieldCount = i > 0 ? line.left(i).toInt() : 0;
    s.delimiter = line.at(i);
    if (i + 1 < line.size()) {
        if (line.at(i + 1) != QLatin1Char('h'))
            return false;
        s.header = true;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzBytes(data, size);
    QByteArray first, rest;
    SplitFirstLine(input, first, rest);
    TSettings s;
    const bool withSettings = ReadSettings(QString::fromUtf8(first), s);
    const QString text = QString::fromUtf8(withSettings ? rest : input);

    TStringArray titles;
    TDataArray rows;
    try {
        ParseCsv(text, s.fieldCount, s.delimiter, s.header, titles, rows);
    } catch (const TCsvError &) {
    }
    if (s.fieldCount > 0) {
        for (const TVarArray &row : rows)
            FuzzCheck(row.size() == s.fieldCount, "a record not cut or filled to the field count");
    }
    return 0;
}
