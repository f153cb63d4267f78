/*
 * Wraps PCRE2's 16-bit API so that QString's UTF-16 data is passed without conversion. Compile
 * keeps each pattern with its match data and a match context holding a backtracking limit, in a
 * per-thread cache. RegexRewrite calls pcre2_substitute straight into a QString buffer. It retries
 * with a literal replacement when the replacement syntax is rejected, and with the reported size
 * when the buffer is too small. Every PCRE2 failure becomes std::runtime_error.
 */
#include "engine/RegexRewrite.h"

// This must be defined before pcre2.h is included, so that the 16-bit function names and types are
// selected.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QHash>

#include <memory>
#include <stdexcept>

namespace {

QString PcreMessage(int code)
{
    PCRE2_UCHAR buffer[256];
    // A negative result means PCRE2 has no text for the code, and the bare number is used instead.
    const int n = pcre2_get_error_message(code, buffer, 256);
    return n > 0 ? QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), n) : QString::number(code);
}

struct TCompiledRegex
{
    pcre2_code *code = nullptr;
    pcre2_match_data *matchData = nullptr;
    pcre2_match_context *context = nullptr;

    // PCRE2's free functions ignore null, so an object left partly built by a throw in Compile is
    // freed correctly.
    ~TCompiledRegex()
    {
        pcre2_match_context_free(context);
        pcre2_match_data_free(matchData);
        pcre2_code_free(code);
    }
};

// Bounds the backtracking of one match so that a pathological pattern ends with an error.
constexpr uint32_t MatchLimit = 1000000;
constexpr int MaxCachedPatterns = 64;

std::shared_ptr<TCompiledRegex> Compile(const QString &regex)
{
    // Match data holds the state of one match at a time, so each thread keeps its own cache.
    thread_local QHash<QString, std::shared_ptr<TCompiledRegex>> cache;
    auto it = cache.constFind(regex);
    if (it != cache.constEnd())
        return it.value();

    int error = 0;
    PCRE2_SIZE offset = 0;
    // The shared_ptr lets a caller keep its pattern even if the cache is cleared while it is in
    // use.
    auto compiled = std::make_shared<TCompiledRegex>();
    compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(regex.utf16()), PCRE2_SIZE(regex.size()),
                                   PCRE2_UTF, &error, &offset, nullptr);
    if (!compiled->code)
        throw std::runtime_error(QStringLiteral("Invalid regular expression \"%1\" at offset %2: %3")
                                     .arg(regex)
                                     .arg(qulonglong(offset))
                                     .arg(PcreMessage(error))
                                     .toStdString());
    compiled->matchData = pcre2_match_data_create_from_pattern(compiled->code, nullptr);
    compiled->context = pcre2_match_context_create(nullptr);
    if (!compiled->matchData || !compiled->context)
        throw std::runtime_error("Out of memory for a regular expression");
    pcre2_set_match_limit(compiled->context, MatchLimit);
    // When the cache is full it is emptied as a whole rather than evicting a single pattern.
    if (cache.size() >= MaxCachedPatterns)
        cache.clear();
    cache.insert(regex, compiled);
    return compiled;
}

} // namespace

QString RegexRewrite(const QString &text, const QString &regex, const QString &replacement)
{
    if (regex.isEmpty())
        return text;
    const std::shared_ptr<TCompiledRegex> re = Compile(regex);
    // GLOBAL replaces every match, NOTEMPTY rejects empty matches, and OVERFLOW_LENGTH makes a
    // too-small buffer report the length needed instead of just failing.
    uint32_t options = PCRE2_SUBSTITUTE_GLOBAL | PCRE2_NOTEMPTY | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;
    // This is the first guess at the size: a text of 100 and a replacement of 10 give 174 code
    // units.
    PCRE2_SIZE outLength = PCRE2_SIZE(text.size() + replacement.size() + 64);
    QString out;
    // Three attempts allow one switch to a literal replacement and one enlarged buffer.
    for (int attempt = 0; attempt < 3; ++attempt) {
        out.resize(qsizetype(outLength));
        PCRE2_SIZE length = outLength;
        const int rc = pcre2_substitute(re->code, reinterpret_cast<PCRE2_SPTR>(text.utf16()), PCRE2_SIZE(text.size()),
                                        0, options, re->matchData, re->context,
                                        reinterpret_cast<PCRE2_SPTR>(replacement.utf16()),
                                        PCRE2_SIZE(replacement.size()),
                                        reinterpret_cast<PCRE2_UCHAR *>(out.data()), &length);
        if (rc >= 0) {
            // The length returned excludes the terminating zero, so the string is trimmed to
            // exactly the result.
            out.resize(qsizetype(length));
            return out;
        }
        // A replacement that is not valid "$1" syntax (a lone "$", as in "US$") is taken as
        // plain text rather than blanking the line.
        if ((rc == PCRE2_ERROR_BADREPESCAPE || rc == PCRE2_ERROR_BADREPLACEMENT || rc == PCRE2_ERROR_BADSUBSTITUTION) &&
            !(options & PCRE2_SUBSTITUTE_LITERAL)) {
            options |= PCRE2_SUBSTITUTE_LITERAL;
            continue;
        }
        if (rc != PCRE2_ERROR_NOMEMORY)
            throw std::runtime_error(QStringLiteral("Regular expression \"%1\" failed: %2")
                                         .arg(regex, PcreMessage(rc))
                                         .toStdString());
        // With OVERFLOW_LENGTH the length now holds the size needed.
        outLength = length;
    }
    // This is reached only when every attempt still ran out of space.
    throw std::runtime_error("Regular expression result too long");
}
