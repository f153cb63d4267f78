// The expression evaluator. The input (after an optional "@de" line) is evaluated as one
// expression and expanded as a template text holding {{...}} and {{{...}}} groups,
// user-function calls and format specs.

#include "FuzzSupport.h"

#include "core/UserFunctions.h"
#include "engine/ExpressionEvaluator.h"
#include "engine/Expressions.h"
#include "engine/UserVariables.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ClearUserVariables();
    PublishUserFunctions({{QStringLiteral("pct"), QStringLiteral("%1*100/%2")},
                          {QStringLiteral("sq"), QStringLiteral("%1*%1")},
                          {QStringLiteral("txt"), QStringLiteral("Round(%1)+%3")}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(TakeLocaleLine(FuzzBytes(data, size)));

    try {
        const double v = EvaluateExpression(text);
        FuzzCheck(std::isfinite(v), "an expression gave an infinite or NaN result");
    } catch (const EssError &) {
    }

    EvaluateExpressions(text);
    EvaluateExpressions(QStringLiteral("{{") + text + QStringLiteral("}}"));
    return 0;
}
