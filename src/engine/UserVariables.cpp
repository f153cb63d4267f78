#include "engine/UserVariables.h"

#include "core/Logging.h"
#include "engine/Placeholders.h"
#include "engine/ErrorInfo.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <queue>
#include <vector>

namespace {

// One variable with its tag "%key%" built once.
struct TVariableEntry
{
    TUserVariable Var;
    QString Tag;
};

// A key folded for comparison without regard to case (see FoldCase), hashed cheaply: keys come
// from the configuration and are looked up once for every "%" pair of a text.
struct TFoldedKey
{
    QString Text;
    bool operator==(const TFoldedKey &other) const { return Text == other.Text; }
};

size_t qHash(const TFoldedKey &key, size_t seed = 0)
{
    size_t h = 14695981039346656037ull ^ seed;
    for (const QChar c : key.Text)
        h = (h ^ c.unicode()) * 1099511628211ull;
    return h;
}

// The variables in order of first assignment, with an index by key. A tag is found in a text
// without searching for every variable: a key without "%" can only match the name between two
// neighbouring "%" of the text, which the index resolves. The few keys holding "%" are searched
// for as before.
struct TVariables
{
    QList<TVariableEntry> Entries;
    QHash<TFoldedKey, qsizetype> Index; // position in Entries
    QList<qsizetype> Searched;          // keys holding "%"
    qsizetype LongestKey = 0;
};

struct TVariableStore
{
    std::mutex Mutex;
    TVariables Vars;
};

TVariableStore &Store()
{
    static TVariableStore s;
    return s;
}

// A copy of the whole set: the containers are implicitly shared, so this costs a few reference
// counts, and a writer detaches only while a reader still holds one.
TVariables Variables()
{
    TVariableStore &s = Store();
    std::lock_guard<std::mutex> lock(s.Mutex);
    return s.Vars;
}

// Folds `text` into `out` as case-insensitive comparison does: code point by code point, with
// simple case folding. Two keys compare equal without regard to case exactly when their
// foldings are equal.
void FoldCase(QStringView text, QString &out)
{
    out.resize(0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80) {
            out += QChar(char16_t(c >= 'A' && c <= 'Z' ? c + 32 : c));
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const char32_t f = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(f)) {
            out += QChar(QChar::highSurrogate(f));
            out += QChar(QChar::lowSurrogate(f));
        } else {
            out += QChar(char16_t(f));
        }
    }
}

TFoldedKey Folded(QStringView text)
{
    TFoldedKey out;
    FoldCase(text, out.Text);
    return out;
}

// Variables still to be done in the current pass, the earliest first.
using TPending = std::priority_queue<qsizetype, std::vector<qsizetype>, std::greater<qsizetype>>;

// Adds the variables after position `after` whose tags stand between neighbouring "%" of `s`,
// looking at the "%" from `first` up to `last` (both included).
void FindTags(const QString &s, qsizetype first, qsizetype last, const TVariables &vars, qsizetype after,
              TPending &pending, TFoldedKey &folded)
{
    qsizetype open = s.indexOf(QLatin1Char('%'), first);
    while (open >= 0) {
        const qsizetype close = s.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0 || close > last)
            break;
        const qsizetype length = close - open - 1;
        if (length > 0 && length <= vars.LongestKey) {
            FoldCase(QStringView(s).mid(open + 1, length), folded.Text);
            const auto it = vars.Index.constFind(folded);
            if (it != vars.Index.constEnd() && *it > after)
                pending.push(*it);
        }
        open = close;
    }
}

void LogStopped(const QString &why, const QString &text)
{
    WriteLog(QStringLiteral("ReplaceUserVariables"),
             QStringLiteral("Expansion stopped %1; does a variable refer to itself? ").arg(why) + text, logWarn);
}

} // namespace

void SetUserVariable(const QString &key, const Variant &value)
{
    TVariableEntry entry{TUserVariable{key, value}, QLatin1Char('%') + key + QLatin1Char('%')};
    TFoldedKey folded = Folded(key);
    TVariableStore &s = Store();
    std::lock_guard<std::mutex> lock(s.Mutex);
    TVariables &v = s.Vars;
    const auto it = v.Index.constFind(folded);
    if (it != v.Index.constEnd()) {
        v.Entries[*it] = std::move(entry);
        return;
    }
    const qsizetype at = v.Entries.size();
    if (key.contains(QLatin1Char('%')))
        v.Searched.append(at);
    else
        v.LongestKey = std::max(v.LongestKey, key.size());
    v.Index.insert(std::move(folded), at);
    v.Entries.append(std::move(entry));
}

void ClearUserVariables()
{
    TVariableStore &s = Store();
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.Vars = TVariables{};
}

QList<TUserVariable> UserVariables()
{
    QList<TUserVariable> out;
    for (const TVariableEntry &e : Variables().Entries)
        out.append(e.Var);
    return out;
}

Variant UserVariableValue(const QString &key)
{
    const TVariables vars = Variables();
    const auto it = vars.Index.constFind(Folded(key));
    return it == vars.Index.constEnd() ? Variant() : vars.Entries.at(*it).Var.Value;
}

void SetWindowVariables(int clientWidth, int clientHeight, double dpi)
{
    const double f = dpi > 0 ? dpi / 96.0 : 1.0;
    const qint64 width = qint64(std::trunc(clientWidth / f));
    const qint64 height = qint64(std::trunc(clientHeight / f));
    SetUserVariable(QStringLiteral("width"), QString::number(width));
    SetUserVariable(QStringLiteral("center-h"), QString::number(width / 2));
    SetUserVariable(QStringLiteral("height"), QString::number(height));
    SetUserVariable(QStringLiteral("center-v"), QString::number(height / 2));
    SetUserVariable(QStringLiteral("orvmode"), QStringLiteral("WINDOW"));
}

QString ReplaceUserVariables(const QString &text)
{
    if (!text.contains(QLatin1Char('%')))
        return text;
    try {
        const TVariables vars = Variables();
        if (vars.Entries.isEmpty())
            return text;
        QString s = text;
        TFoldedKey folded;
        for (int pass = 0;; ++pass) {
            // A pass takes the variables in order and replaces every occurrence of each one's
            // tag; only the variables whose tags occur are visited.
            bool replaced = false;
            TPending pending;
            FindTags(s, 0, s.size(), vars, -1, pending, folded);
            for (qsizetype k : vars.Searched)
                pending.push(k);
            qsizetype done = -1;
            while (!pending.empty()) {
                const qsizetype k = pending.top();
                pending.pop();
                if (k <= done)
                    continue;
                done = k;
                const TVariableEntry &e = vars.Entries.at(k);
                if (e.Var.Key.isEmpty())
                    continue;
                qsizetype from = 0;
                for (;;) {
                    const qsizetype pos = s.indexOf(e.Tag, from, Qt::CaseInsensitive);
                    if (pos < 0)
                        break;
                    from = ReplacePlaceholder(s, pos, e.Tag.size(), e.Var.Value, QString(), QString());
                    replaced = true;
                    if (s.size() > MaxExpandedLength) {
                        LogStopped(QStringLiteral("at %1 characters").arg(MaxExpandedLength), text);
                        return s;
                    }
                    // Tags of later variables may have formed in the inserted text or across
                    // its ends: look between the "%" on either side of it.
                    const qsizetype before = pos > 0 ? s.lastIndexOf(QLatin1Char('%'), pos - 1) : -1;
                    const qsizetype after = s.indexOf(QLatin1Char('%'), from);
                    FindTags(s, before >= 0 ? before : pos, after >= 0 ? after : s.size(), vars, k, pending, folded);
                }
            }
            if (!replaced || !s.contains(QLatin1Char('%')))
                break;
            if (pass + 1 >= MaxVariablePasses) {
                LogStopped(QStringLiteral("after %1 passes").arg(MaxVariablePasses), text);
                break;
            }
        }
        return s;
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("ReplaceUserVariables"), ErrorInfo(text, e), e, logError);
        return {};
    }
}
