/*
 * Expands backslash escapes with successive whole-text replacements, so order matters. A text
 * without any backslash comes back unchanged.
 */
#include "engine/Escapes.h"

QString ExpandEscapes(const QString &text)
{
    if (!text.contains(QLatin1Char('\\')))
        return text;
    QString s = text;
    s.replace(QLatin1String("\\t"), QLatin1String("\t"));
    s.replace(QLatin1String("\\s"), QLatin1String(" "));
    s.replace(QLatin1String("\\r"), QLatin1String("\r"));
    s.replace(QLatin1String("\\n"), QLatin1String("\n"));
    s.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return s;
}
