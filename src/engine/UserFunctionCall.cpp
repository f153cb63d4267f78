/*
 * Expands one "name:arg:arg" call using a single snapshot of the user function table. Every
 * failure returns the text unchanged: a missing function and any exception are logged.
 */
#include "engine/UserFunctionCall.h"

#include "core/Logging.h"
#include "core/UserFunctions.h"
#include "engine/ErrorInfo.h"

QString ReplaceUserFunction(const QString &text)
{
    try {
        if (!text.contains(QLatin1Char(':')))
            return text;
        // Example: "pct:3:4" gives the name "pct" and the arguments "3" and "4"; an empty argument
        // in the middle, as in "pct::4", is kept.
        QStringList pieces = text.split(QLatin1Char(':'));
        const QString name = pieces.takeFirst();
        // A trailing colon adds no argument.
        if (!pieces.isEmpty() && pieces.last().isEmpty() && text.endsWith(QLatin1Char(':')))
            pieces.removeLast();
        if (name.isEmpty())
            return text;
        QString body;
        const std::shared_ptr<const TUserFunctions> functions = UserFunctions();
        for (const TUserFunction &f : *functions) {
            // The first function whose name matches without regard to case is used.
            if (f.Name.compare(name, Qt::CaseInsensitive) == 0) {
                body = f.Body;
                break;
            }
        }
        // A function with an empty body is treated the same as one that is not found.
        if (body.isEmpty()) {
            WriteLog(QStringLiteral("ReplaceUserFunction"), QStringLiteral("Function not found: ") + name, logError);
            return text;
        }
        // From the last argument down, so that "%1" is not taken out of "%10".
        for (qsizetype i = pieces.size(); i >= 1; --i) {
            const QString tag = QLatin1Char('%') + QString::number(i);
            const qsizetype pos = body.indexOf(tag);
            if (pos >= 0)
                body.replace(pos, tag.size(), pieces[i - 1]);
        }
        return body;
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("ReplaceUserFunction"), ErrorInfo(text, e), e, logError);
        return text;
    }
}
