// The expression evaluator. The input (after an optional "@de" line) is evaluated as one
// expression (alone, and with named values and a look-up callback) and expanded as a template
// text holding {{...}} and {{{...}}} groups, user-function calls and format specs.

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

    TssExpressionEvaluator evaluator(text);
    evaluator.NamedValues().Add(QStringLiteral("x"), 2.5);
    evaluator.NamedValues().Add(QStringLiteral("big"), 1e300);
    evaluator.OnGetValue = [](TssExpressionEvaluator *, const QString &name, double &value, bool &undefined) {
        if (name.size() == 1) {
            value = name.at(0).unicode();
            undefined = false;
        }
    };
    try {
        const double v = evaluator.Value();
        FuzzCheck(std::isfinite(v), "an expression with named values gave an infinite or NaN result");
    } catch (const EssError &) {
    }

    EvaluateExpressions(text);
    EvaluateExpressions(QStringLiteral("{{") + text + QStringLiteral("}}"));
    return 0;
}
