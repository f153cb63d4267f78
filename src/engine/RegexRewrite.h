#pragma once

#include <QString>

// Replaces every match of the Perl-compatible pattern `regex` in `text` by `replacement`
// (group references as PCRE2 writes them: $1, ${name}, $$). Empty matches are not allowed.
// Compiled patterns are cached per thread. Throws std::runtime_error for a pattern or a
// replacement that PCRE2 rejects.
QString RegexRewrite(const QString &text, const QString &regex, const QString &replacement);
