/*
 * Splits the item's "set" option at single spaces and handles each word as a variable assignment.
 * Each template is filled from the first raw row, then user variables and expressions are
 * expanded, and the result is stored as a user variable. Unlike ExpandTemplate, escapes are not
 * expanded here. An exception stops the remaining words and is logged rather than passed on.
 */
#include "engine/SetVariables.h"

#include "core/Logging.h"
#include "engine/Expressions.h"
#include "core/OptionStore.h"
#include "engine/Placeholders.h"
#include "engine/UserVariables.h"
#include "engine/ErrorInfo.h"

void SetUserVariables(TConfigItem &item, const QString &joined)
{
    WriteLog(QStringLiteral("SetUserVariables"), joined, logDebug);
    try {
        QString set = OptionText(item, QStringLiteral("set"));
        if (set.isEmpty())
            return;
        const QString regex = OptionText(item, QStringLiteral("regex"));
        const QString regexr = OptionText(item, QStringLiteral("regexr"));
        while (!set.isEmpty()) {
            const qsizetype space = set.indexOf(QLatin1Char(' '));
            const QString word = space < 0 ? set : set.left(space);
            // Two spaces in a row give an empty word, whose empty name is then skipped. Example:
            // "a=%1  b" yields "a=%1", "" and "b".
            set = space < 0 ? QString() : set.mid(space + 1);

            QString name = word;
            QString tmpl = joined;
            // Only the first "=" splits the word, so "x=a=b" stores the template "a=b" under "x".
            const qsizetype eq = word.indexOf(QLatin1Char('='));
            if (eq >= 0) {
                name = word.left(eq);
                tmpl = word.mid(eq + 1);
            }
            // Without a row, placeholders are left in the template as they are.
            if (!item.RawData.RawValues.isEmpty()) {
                TVarArray &row = item.RawData.RawValues.first();
                tmpl = WmiReplaceValues(tmpl, item.RawData.Titles, row, regex, regexr);
                tmpl = ReplaceValues(tmpl, row, regex, regexr);
            }
            const QString value = EvaluateExpressions(ReplaceUserVariables(tmpl));
            if (!name.isEmpty())
                SetUserVariable(name, value);
        }
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("SetUserVariables"), ErrorInfo(joined, e), e, logError);
    }
}
