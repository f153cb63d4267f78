#pragma once

#include "core/ItemModel.h"

#include <stdexcept>

// Raised by ParseCsv: "Error in line: N. " and the reason, N being the number of records
// completed before the error.
class TCsvError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Parses comma-separated text into titles and rows of string values.
// - Blanks (codes 1 to 32) around fields and empty lines are dropped; codes 0 are ignored.
// - A field in double quotes may hold delimiters and line ends; "" is one quote.
// - Two delimiters in a row make no empty field.
// - With fieldCount > 0 every record is cut or filled (with the "noresults" text) to that
//   many fields.
// - With `header` the first record gives the titles.
// - Text after the last line end is no record.
// - A field may hold at most 8191 characters.
// `titles` is cleared; records are appended to `rows`, which keeps the rows completed before
// an error.
void ParseCsv(const QString &text, int fieldCount, QChar delimiter, bool header, TStringArray &titles,
              TDataArray &rows);
