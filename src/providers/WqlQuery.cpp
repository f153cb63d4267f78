/*
 * Parses WQL text into a WqlQuery and matches LIKE patterns. Tokenize splits the text into
 * identifiers, quoted texts, numbers and symbols, and ends with an End token. The Parser walks
 * these by recursive descent, accepting SELECT with a property list or * and an optional WHERE, or
 * ASSOCIATORS OF {Class.Key='value'} WHERE AssocClass = Name. Every token must be used. Conditions
 * become a shared tree whose depth and nesting are capped by kWqlMaxConditionDepth, and LIKE
 * patterns are compiled into elements used both to check a pattern while parsing and to match text
 * by a scan over sets of states.
 */
#include "providers/WqlQuery.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

#include <vector>

namespace {

struct Token
{
    enum class Kind { End, Ident, Text, Number, Symbol };
    Kind kind = Kind::End;
    QString text; // identifier, unescaped text, number as written, or the symbol
};

bool IsIdentStart(QChar c)
{
    // Only ASCII letters and underscore start an identifier; any other letter, accented ones
    // included, makes tokenizing fail.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool IsIdentChar(QChar c)
{
    return IsIdentStart(c) || (c >= u'0' && c <= u'9');
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Splits the text into tokens; false on a character that starts none or an open text.
bool Tokenize(const QString &s, std::vector<Token> &out)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        if (IsIdentStart(c)) {
            const qsizetype start = i;
            while (i < n && IsIdentChar(s.at(i)))
                ++i;
            t.kind = Token::Kind::Ident;
            t.text = s.mid(start, i - start);
        } else if (IsDigit(c) || (c == u'.' && i + 1 < n && IsDigit(s.at(i + 1)))) {
            const qsizetype start = i;
            while (i < n && IsDigit(s.at(i)))
                ++i;
            if (i < n && s.at(i) == u'.') {
                ++i;
                while (i < n && IsDigit(s.at(i)))
                    ++i;
            }
            // An exponent is taken only when digits follow the e and its optional sign; otherwise
            // the e stays and is rejected below as a letter glued to the number, so "1e" fails
            // while "1e5" is one number.
            if (i < n && (s.at(i) == u'e' || s.at(i) == u'E')) {
                qsizetype j = i + 1;
                if (j < n && (s.at(j) == u'+' || s.at(j) == u'-'))
                    ++j;
                if (j < n && IsDigit(s.at(j))) {
                    i = j;
                    while (i < n && IsDigit(s.at(i)))
                        ++i;
                }
            }
            if (i < n && IsIdentChar(s.at(i)))
                return false; // 12abc
            t.kind = Token::Kind::Number;
            t.text = s.mid(start, i - start);
        } else if (c == u'\'' || c == u'"') {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar d = s.at(i++);
                if (d == c) {
                    closed = true;
                    break;
                }
                if (d == u'\\') {
                    if (i >= n)
                        break;
                    t.text += s.at(i++);
                } else {
                    t.text += d;
                }
            }
            if (!closed)
                return false;
            t.kind = Token::Kind::Text;
        } else {
            // Two-character operators are tried before single characters so "<=" is not split into
            // "<" and "=".
            static const char *const two[] = {"<>", "!=", "<=", ">="};
            t.kind = Token::Kind::Symbol;
            for (const char *sym : two) {
                if (i + 1 < n && c == QLatin1Char(sym[0]) && s.at(i + 1) == QLatin1Char(sym[1])) {
                    t.text = QString::fromLatin1(sym);
                    break;
                }
            }
            if (t.text.isEmpty()) {
                // Only these single characters are symbols; anything else, such as ";" or a lone
                // "!", makes tokenizing fail.
                if (!QStringLiteral("=<>,*(){}.+-").contains(c))
                    return false;
                t.text = c;
            }
            // Advances by the length of the symbol found, 1 or 2.
            i += t.text.size();
        }
        out.push_back(std::move(t));
    }
    // The final End token is what Peek returns past the last real token.
    out.push_back(Token{});
    return true;
}

class Parser
{
public:
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    // Keywords compare ignoring case; text starting with anything other than SELECT or ASSOCIATORS
    // fails.
    bool Parse(WqlQuery &q)
    {
        if (TakeKeyword("select"))
            return ParseSelect(q);
        if (TakeKeyword("associators"))
            return ParseAssociators(q);
        return false;
    }

private:
    using Node = std::shared_ptr<const WqlCondition>;

    const Token &Peek(size_t ahead = 0) const
    {
        const size_t i = m_pos + ahead;
        // Reads past the end return the trailing End token, so look-ahead never leaves the vector.
        return i < m_tokens.size() ? m_tokens[i] : m_tokens.back();
    }

    bool IsKeyword(const char *word, size_t ahead = 0) const
    {
        const Token &t = Peek(ahead);
        return t.kind == Token::Kind::Ident && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    bool TakeKeyword(const char *word)
    {
        if (!IsKeyword(word))
            return false;
        ++m_pos;
        return true;
    }

    bool IsSymbol(const char *sym) const
    {
        return Peek().kind == Token::Kind::Symbol && Peek().text == QLatin1String(sym);
    }

    bool TakeSymbol(const char *sym)
    {
        if (!IsSymbol(sym))
            return false;
        ++m_pos;
        return true;
    }

    bool TakeIdent(QString &out)
    {
        if (Peek().kind != Token::Kind::Ident)
            return false;
        out = Peek().text;
        ++m_pos;
        return true;
    }

    bool AtEnd() const { return Peek().kind == Token::Kind::End; }

    bool ParseSelect(WqlQuery &q)
    {
        q.kind = WqlQuery::Kind::Select;
        if (TakeSymbol("*")) {
            q.allProperties = true;
        } else {
            do {
                QString name;
                if (!TakeIdent(name))
                    return false;
                q.properties << name;
            } while (TakeSymbol(","));
        }
        if (!TakeKeyword("from") || !TakeIdent(q.className))
            return false;
        if (TakeKeyword("where")) {
            q.where = ParseOr();
            if (!q.where)
                return false;
        }
        // Any token left over makes the parse fail.
        return AtEnd();
    }

    bool ParseAssociators(WqlQuery &q)
    {
        q.kind = WqlQuery::Kind::Associators;
        q.allProperties = true;
        if (!TakeKeyword("of") || !TakeSymbol("{") || !TakeIdent(q.className) || !TakeSymbol(".")
            || !TakeIdent(q.keyProperty) || !TakeSymbol("="))
            return false;
        // The key value must be a quoted text; a number or identifier there fails.
        if (Peek().kind != Token::Kind::Text)
            return false;
        q.keyValue = Peek().text;
        ++m_pos;
        if (!TakeSymbol("}"))
            return false;
        if (!TakeKeyword("where") || !TakeKeyword("assocclass") || !TakeSymbol("=") || !TakeIdent(q.association))
            return false;
        return AtEnd();
    }

    // depth is one more than the deeper child's; a tree deeper than kWqlMaxConditionDepth gives
    // null, which fails the parse.
    static Node Combine(WqlCondition::Kind kind, Node a, Node b)
    {
        auto n = std::make_shared<WqlCondition>();
        n->kind = kind;
        n->depth = 1 + std::max(a->depth, b ? b->depth : 0);
        n->a = std::move(a);
        n->b = std::move(b);
        if (n->depth > kWqlMaxConditionDepth)
            return nullptr;
        return n;
    }

    // OR binds more loosely than AND, which binds more loosely than NOT, so "a=1 or b=2 and c=3"
    // groups as a=1 or (b=2 and c=3); chains build left-leaning trees.
    Node ParseOr()
    {
        Node left = ParseAnd();
        while (left && TakeKeyword("or")) {
            Node right = ParseAnd();
            if (!right)
                return nullptr;
            left = Combine(WqlCondition::Kind::Or, left, right);
        }
        return left;
    }

    Node ParseAnd()
    {
        Node left = ParseNot();
        while (left && TakeKeyword("and")) {
            Node right = ParseNot();
            if (!right)
                return nullptr;
            left = Combine(WqlCondition::Kind::And, left, right);
        }
        return left;
    }

    Node ParseNot()
    {
        // m_nesting counts the ParseNot calls in progress, which grows with both NOT chains and
        // parentheses, limiting recursion before any node is combined.
        if (++m_nesting > kWqlMaxConditionDepth)
            return nullptr;
        Node result;
        if (TakeKeyword("not")) {
            Node inner = ParseNot();
            if (inner)
                result = Combine(WqlCondition::Kind::Not, inner, nullptr);
        } else {
            result = ParsePrimary();
        }
        --m_nesting;
        return result;
    }

    Node ParsePrimary()
    {
        if (TakeSymbol("(")) {
            Node inner = ParseOr();
            if (!inner || !TakeSymbol(")"))
                return nullptr;
            return inner;
        }
        WqlOperand left;
        if (!ParseOperand(left))
            return nullptr;
        auto n = std::make_shared<WqlCondition>();
        if (TakeKeyword("is")) {
            // IS NULL needs a property on its left; a literal there fails.
            if (!left.isProperty)
                return nullptr;
            n->kind = TakeKeyword("not") ? WqlCondition::Kind::IsNotNull : WqlCondition::Kind::IsNull;
            if (!TakeKeyword("null"))
                return nullptr;
            n->left = left;
            return n;
        }
        bool negate = false;
        // NOT LIKE is recognised only as "not" directly followed by "like", and becomes a LIKE
        // node wrapped in a Not node.
        if (IsKeyword("not") && IsKeyword("like", 1)) {
            ++m_pos;
            negate = true;
        }
        n->kind = WqlCondition::Kind::Compare;
        n->left = left;
        if (TakeKeyword("like")) {
            n->op = WqlOp::Like;
            // The pattern must be a quoted text that compiles; a property or number on the right
            // of LIKE fails.
            if (Peek().kind != Token::Kind::Text || !IsValidLikePattern(Peek().text))
                return nullptr;
            n->right.literal = Variant(Peek().text);
            ++m_pos;
        } else {
            // Two-character operators are already single tokens, so table order does not affect
            // which operator matches.
            static const struct
            {
                const char *sym;
                WqlOp op;
            } ops[] = {{"=", WqlOp::Equal},     {"<>", WqlOp::NotEqual},    {"!=", WqlOp::NotEqual},
                       {"<", WqlOp::Less},      {">", WqlOp::Greater},      {"<=", WqlOp::LessEqual},
                       {">=", WqlOp::GreaterEqual}};
            bool found = false;
            for (const auto &o : ops) {
                if (TakeSymbol(o.sym)) {
                    n->op = o.op;
                    found = true;
                    break;
                }
            }
            if (!found || !ParseOperand(n->right))
                return nullptr;
        }
        if (negate)
            return Combine(WqlCondition::Kind::Not, n, nullptr);
        return n;
    }

    bool ParseOperand(WqlOperand &out)
    {
        const Token &t = Peek();
        if (t.kind == Token::Kind::Text) {
            out.literal = Variant(t.text);
            ++m_pos;
            return true;
        }
        if (t.kind == Token::Kind::Ident) {
            // true and false become boolean literals; the reserved words cannot be used as
            // property names.
            if (IsKeyword("true") || IsKeyword("false")) {
                out.literal = Variant(IsKeyword("true"));
                ++m_pos;
                return true;
            }
            static const char *const reserved[] = {"null", "and", "or", "not", "like", "is", "from", "where", "select"};
            for (const char *word : reserved) {
                if (IsKeyword(word))
                    return false;
            }
            out.isProperty = true;
            out.property = t.text;
            ++m_pos;
            return true;
        }
        bool negative = false;
        // A sign is accepted only directly before a number token and is joined into the text, so
        // the range checks below see the signed value.
        if (IsSymbol("-") || IsSymbol("+")) {
            negative = IsSymbol("-");
            ++m_pos;
        }
        if (Peek().kind != Token::Kind::Number)
            return false;
        const QString text = (negative ? QStringLiteral("-") : QString()) + Peek().text;
        ++m_pos;
        bool ok = false;
        // Tried as qint64, then quint64, then finite double: 9223372036854775808 becomes an
        // unsigned literal and 1.5 a double.
        const qint64 i = text.toLongLong(&ok);
        if (ok) {
            out.literal = Variant(i);
            return true;
        }
        const quint64 u = text.toULongLong(&ok);
        if (ok) {
            out.literal = Variant(u);
            return true;
        }
        const double d = text.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return false;
        out.literal = Variant(d);
        return true;
    }

    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    // Depth of ParseNot calls now in progress.
    int m_nesting = 0;
};

// One element of a LIKE pattern.
struct LikeElement
{
    // Any is %, One is _, Set is a bracket expression and Char a literal character.
    enum class Kind { Any, One, Set, Char };
    Kind kind = Kind::Char;
    QChar ch;
    bool negated = false;
    QList<QPair<QChar, QChar>> ranges; // Set: inclusive ranges, already case-folded
};

bool CompileLike(const QString &pattern, QList<LikeElement> &out)
{
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern.at(i);
        LikeElement e;
        if (c == u'%') {
            // A run of % collapses into one Any element.
            if (!out.isEmpty() && out.last().kind == LikeElement::Kind::Any)
                continue;
            e.kind = LikeElement::Kind::Any;
        } else if (c == u'_') {
            e.kind = LikeElement::Kind::One;
        } else if (c == u'[') {
            e.kind = LikeElement::Kind::Set;
            qsizetype j = i + 1;
            if (j < n && pattern.at(j) == u'^') {
                e.negated = true;
                ++j;
            }
            // A ] right after the opening stands for itself.
            bool first = true;
            bool closed = false;
            while (j < n) {
                const QChar d = pattern.at(j);
                if (d == u']' && !first) {
                    closed = true;
                    break;
                }
                first = false;
                QChar hi = d;
                // A dash makes a range only when the character after it is not ]; so [a-] holds a
                // and - as single characters.
                if (j + 2 < n && pattern.at(j + 1) == u'-' && pattern.at(j + 2) != u']') {
                    hi = pattern.at(j + 2);
                    j += 2;
                }
                // Both ends are case-folded, so [A-Z] matches lowercase text too; a reversed range
                // such as [z-a] matches nothing.
                e.ranges.append({d.toCaseFolded(), hi.toCaseFolded()});
                ++j;
            }
            // An unclosed [ makes the pattern invalid; otherwise i moves to the closing ] and the
            // loop goes on after it.
            if (!closed)
                return false;
            i = j;
        } else {
            // Any other character, ] and ^ outside a set included, is a literal compared after
            // case folding.
            e.ch = c.toCaseFolded();
        }
        out.append(e);
    }
    return true;
}

// Tests one element other than % against one case-folded character; a Set with ^ inverts its
// membership.
bool MatchesOne(const LikeElement &e, QChar folded)
{
    switch (e.kind) {
    case LikeElement::Kind::One:
        return true;
    case LikeElement::Kind::Char:
        return e.ch == folded;
    case LikeElement::Kind::Set: {
        bool in = false;
        for (const auto &r : e.ranges) {
            if (folded >= r.first && folded <= r.second) {
                in = true;
                break;
            }
        }
        return in != e.negated;
    }
    case LikeElement::Kind::Any:
        break;
    }
    return false;
}

} // namespace

std::optional<WqlQuery> ParseWql(const QString &text, QString *error)
{
    std::vector<Token> tokens;
    WqlQuery q;
    // Tokenizing and parsing failures both give nullopt with the same "Invalid query" text; where
    // it failed is not reported.
    if (Tokenize(text, tokens) && Parser(std::move(tokens)).Parse(q))
        return q;
    if (error)
        *error = QString::fromLatin1(kWqlInvalidQuery);
    return std::nullopt;
}

QString ItemQueryText(const QString &select, const QString &query)
{
    // Plain joining: the select text must end with its own space, as the default "select * from "
    // does.
    return select + query;
}

bool IsValidLikePattern(const QString &pattern)
{
    QList<LikeElement> elements;
    return CompileLike(pattern, elements);
}

bool WqlLike(const QString &text, const QString &pattern)
{
    QList<LikeElement> elements;
    // An invalid pattern matches nothing.
    if (!CompileLike(pattern, elements))
        return false;
    // Text and pattern are both case-folded, so matching ignores letter case.
    const QString folded = text.toCaseFolded();
    const qsizetype m = elements.size();
    // reach[k]: the first k pattern elements can match the text read so far.
    QVarLengthArray<char, 64> reach(m + 1), next(m + 1);
    std::fill(reach.begin(), reach.end(), 0);
    // At first only the empty prefix matches, plus any leading % elements, which can match
    // nothing; so "%" matches empty text.
    reach[0] = 1;
    for (qsizetype k = 0; k < m && elements[k].kind == LikeElement::Kind::Any; ++k)
        reach[k + 1] = 1;
    for (const QChar c : folded) {
        std::fill(next.begin(), next.end(), 0);
        for (qsizetype k = 0; k < m; ++k) {
            const LikeElement &e = elements[k];
            if (e.kind == LikeElement::Kind::Any) {
                // % takes this character and stays, or has already been passed.
                if (reach[k] || reach[k + 1])
                    next[k + 1] = 1;
            } else if (reach[k] && MatchesOne(e, c)) {
                next[k + 1] = 1;
            }
        }
        // A % reached without consuming anything passes on at once.
        for (qsizetype k = 0; k < m; ++k) {
            if (next[k] && elements[k].kind == LikeElement::Kind::Any)
                next[k + 1] = 1;
        }
        std::swap(reach, next);
    }
    // The text matches when the whole pattern is reached after its last character. Example: "a%c"
    // against "abc": after a, reach[1] and reach[2] are set; after b, reach[2] through %; after c,
    // reach[3], so it matches.
    return reach[m] != 0;
}
