#include "engine/UserVariables.h"

#include "core/Logging.h"
#include "engine/Placeholders.h"
#include "engine/ErrorInfo.h"

#include <cmath>
#include <mutex>

namespace {

// One variable with its tag "%key%" built once.
struct TVariableEntry
{
    TUserVariable Var;
    QString Tag;
};

struct TVariableStore
{
    std::mutex Mutex;
    QList<TVariableEntry> Entries;
};

TVariableStore &Store()
{
    static TVariableStore s;
    return s;
}

QList<TVariableEntry> Entries()
{
    TVariableStore &s = Store();
    std::lock_guard<std::mutex> lock(s.Mutex);
    return s.Entries;
}

} // namespace

void SetUserVariable(const QString &key, const Variant &value)
{
    TVariableEntry entry{TUserVariable{key, value}, QLatin1Char('%') + key + QLatin1Char('%')};
    TVariableStore &s = Store();
    std::lock_guard<std::mutex> lock(s.Mutex);
    for (TVariableEntry &e : s.Entries) {
        if (e.Var.Key.compare(key, Qt::CaseInsensitive) == 0) {
            e = std::move(entry);
            return;
        }
    }
    s.Entries.append(std::move(entry));
}

void ClearUserVariables()
{
    TVariableStore &s = Store();
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.Entries.clear();
}

QList<TUserVariable> UserVariables()
{
    QList<TUserVariable> out;
    for (const TVariableEntry &e : Entries())
        out.append(e.Var);
    return out;
}

Variant UserVariableValue(const QString &key)
{
    for (const TVariableEntry &e : Entries()) {
        if (e.Var.Key.compare(key, Qt::CaseInsensitive) == 0)
            return e.Var.Value;
    }
    return {};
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
        const QList<TVariableEntry> entries = Entries();
        if (entries.isEmpty())
            return text;
        QString s = text;
        for (int pass = 0;; ++pass) {
            bool replaced = false;
            for (const TVariableEntry &e : entries) {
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
                        WriteLog(QStringLiteral("ReplaceUserVariables"),
                                 QStringLiteral("Expansion stopped at %1 characters; does a variable refer to itself? ")
                                         .arg(MaxExpandedLength)
                                     + text,
                                 logWarn);
                        return s;
                    }
                }
            }
            if (!replaced || !s.contains(QLatin1Char('%')))
                break;
            if (pass + 1 >= MaxVariablePasses) {
                WriteLog(QStringLiteral("ReplaceUserVariables"),
                         QStringLiteral("Expansion stopped after %1 passes; does a variable refer to itself? ")
                                 .arg(MaxVariablePasses)
                             + text,
                         logWarn);
                break;
            }
        }
        return s;
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("ReplaceUserVariables"), ErrorInfo(text, e), e, logError);
        return {};
    }
}
