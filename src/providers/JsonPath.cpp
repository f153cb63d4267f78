/*
 * Answers a path query on JSON text in three passes. QJsonDocument first checks that the whole
 * text is valid, SplitPath turns the path into member and index steps, and TRawJson then walks the
 * raw bytes step by step to the value's span. Working on the raw text keeps a number exactly as
 * written, so 1.50 stays "1.50". The span is finally turned into text according to its first
 * character.
 */
#include "providers/JsonPath.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <variant>
#include <vector>

namespace {

using TStep = std::variant<QString, qsizetype>;

// Splits "list[2].name" into "list", 2, "name" and "m[0][1]" into "m", 0, 1, consuming a full stop
// that follows a name or a closing bracket. An unclosed bracket, a non-number such as "[x]", a
// negative index or an empty path makes it fail.
bool SplitPath(const QString &path, std::vector<TStep> &steps)
{
    qsizetype i = 0;
    const qsizetype n = path.size();
    while (i < n) {
        if (path.at(i) == QLatin1Char('[')) {
            const qsizetype close = path.indexOf(QLatin1Char(']'), i);
            if (close < 0)
                return false;
            bool ok = false;
            // Spaces inside the brackets are allowed: "[ 3 ]" is index 3.
            const qsizetype idx = path.mid(i + 1, close - i - 1).trimmed().toLongLong(&ok);
            if (!ok || idx < 0)
                return false;
            steps.emplace_back(idx);
            i = close + 1;
            if (i < n && path.at(i) == QLatin1Char('.'))
                ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && path.at(end) != QLatin1Char('.') && path.at(end) != QLatin1Char('['))
            ++end;
        steps.emplace_back(path.mid(i, end - i));
        i = end;
        if (i < n && path.at(i) == QLatin1Char('.'))
            ++i;
    }
    return !steps.empty();
}

// A scanner over the raw text that finds the span of a value, so that numbers keep the
// literal text of the document. It is only used after QJsonDocument has accepted the text.
class TRawJson
{
public:
    explicit TRawJson(const QByteArray &t) : s(t) {}

    void ws()
    {
        // Skips only the four JSON whitespace characters.
        while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r'))
            ++p;
    }
    // Skips one value; false on malformed text.
    bool skip()
    {
        ws();
        if (p >= s.size())
            return false;
        const char c = s[p];
        if (c == '"')
            return skipString();
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++p;
            ws();
            if (p < s.size() && s[p] == close) {
                ++p;
                return true;
            }
            for (;;) {
                if (c == '{') {
                    ws();
                    if (!skipString())
                        return false;
                    ws();
                    if (p >= s.size() || s[p] != ':')
                        return false;
                    ++p;
                }
                if (!skip())
                    return false;
                ws();
                if (p >= s.size())
                    return false;
                if (s[p] == ',') {
                    ++p;
                    continue;
                }
                if (s[p] == close) {
                    ++p;
                    return true;
                }
                return false;
            }
        }
        // Covers numbers, true, false and null: the run ends at the next delimiter or whitespace
        // and is not checked, because the document was already validated.
        while (p < s.size() && s[p] != ',' && s[p] != '}' && s[p] != ']' && s[p] != ' ' && s[p] != '\t' &&
               s[p] != '\n' && s[p] != '\r')
            ++p;
        return true;
    }
    bool skipString()
    {
        if (p >= s.size() || s[p] != '"')
            return false;
        ++p;
        while (p < s.size()) {
            // A backslash also skips the byte after it, so an escaped quote does not end the
            // string.
            if (s[p] == '\\') {
                p += 2;
                continue;
            }
            if (s[p] == '"') {
                ++p;
                return true;
            }
            ++p;
        }
        return false;
    }
    QString decodeString(qsizetype from, qsizetype to) const
    {
        const QJsonDocument d = QJsonDocument::fromJson("[" + s.mid(from, to - from) + "]");
        return d.array().at(0).toString();
    }
    // Moves into member `name` of the object at p; false when absent.
    bool member(const QString &name)
    {
        // Members are scanned in document order and the first key equal to name wins. On success,
        // p rests at the start of that member's value.
        ws();
        if (p >= s.size() || s[p] != '{')
            return false;
        ++p;
        for (;;) {
            ws();
            if (p >= s.size() || s[p] == '}')
                return false;
            const qsizetype k = p;
            if (!skipString())
                return false;
            const QString key = decodeString(k, p);
            ws();
            if (p >= s.size() || s[p] != ':')
                return false;
            ++p;
            ws();
            if (key == name)
                return true;
            if (!skip())
                return false;
            ws();
            if (p < s.size() && s[p] == ',')
                ++p;
        }
    }
    bool element(qsizetype index)
    {
        ws();
        if (p >= s.size() || s[p] != '[')
            return false;
        ++p;
        // Counts elements from 0; an index past the last element reaches ']' and fails.
        for (qsizetype i = 0;; ++i) {
            ws();
            if (p >= s.size() || s[p] == ']')
                return false;
            if (i == index)
                return true;
            if (!skip())
                return false;
            ws();
            if (p < s.size() && s[p] == ',')
                ++p;
        }
    }

    // A reference to the caller's bytes, which must outlive the scanner. The only state is p, and
    // it only moves forward.
    const QByteArray &s;
    qsizetype p = 0;
};

} // namespace

std::optional<QString> JsonPathText(const QByteArray &json, const QString &path)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || doc.isNull())
        return std::nullopt;
    std::vector<TStep> steps;
    if (!SplitPath(path, steps))
        return std::nullopt;

    TRawJson raw(json);
    for (const TStep &step : steps) {
        const bool ok = std::holds_alternative<QString>(step) ? raw.member(std::get<QString>(step))
                                                               : raw.element(std::get<qsizetype>(step));
        if (!ok)
            return std::nullopt;
    }
    raw.ws();
    const qsizetype from = raw.p;
    if (!raw.skip())
        return std::nullopt;
    const QByteArray literal = json.mid(from, raw.p - from).trimmed();
    if (literal.startsWith('"'))
        return raw.decodeString(from, raw.p);
    // A literal null becomes empty text, which differs from an absent path, which gives no value.
    if (literal == "null")
        return QString();
    if (literal.startsWith('{') || literal.startsWith('[')) {
        // Objects and arrays are parsed again to drop the document's whitespace, so { "a" : 1 }
        // comes back as {"a":1}.
        const QJsonDocument inner = QJsonDocument::fromJson(literal);
        return QString::fromUtf8(inner.toJson(QJsonDocument::Compact));
    }
    return QString::fromUtf8(literal);
}
