#pragma once

#include <QString>

// Whether `value1 comp value2` holds. comp is one of the lower-case words eq, ceq, ne, cne,
// gt, cgt, lt, clt, ge, cge, le, cle (numeric when both sides read as numbers with the
// locale's rules, else text: plain words case-sensitive with the locale's collation, "c"
// words by character codes of the lower-cased texts; eq and ne compare texts exactly, ceq and
// cne ignoring case), contains, ccontains, notcontains, cnotcontains. Any other word never
// holds.
bool CompareValues(const QString &value1, const QString &value2, const QString &comp);
