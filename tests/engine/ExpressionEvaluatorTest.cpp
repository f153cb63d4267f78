/*
 * Checks the expression evaluator: operator precedence, built-in functions, the exact text of each
 * syntax and arithmetic error, the locale's decimal separator and the nesting limit. Each test
 * runs under C and German; expressions are written with "." and rewritten by Num. Where
 * two-argument functions appear, the swapped argument commas become " ,", because under German a
 * comma directly after a number is read as a decimal separator. Failures surface as
 * EssExpressionError, and ErrorOf returns its what() text so tables compare messages directly.
 */
#include "EngineTestSupport.h"

#include "engine/ExpressionEvaluator.h"

#include <cmath>

namespace {

class ExpressionEvaluatorTest : public EngineLocaleTest
{
protected:
    // The error message of an expression that must fail.
    static std::string ErrorOf(const QString &expression)
    {
        // Returns text on both paths, so an expression that wrongly succeeds shows up as "no
        // error, value ..." in the failure instead of escaping the test.
        try {
            const double v = EvaluateExpression(expression);
            return "no error, value " + std::to_string(v);
        } catch (const EssExpressionError &e) {
            return e.what();
        }
    }
};

struct ValueCase
{
    const char *expr; // "." is the decimal separator; converted for the locale under test
    double expected;
};

} // namespace

TEST_P(ExpressionEvaluatorTest, OperatorsAndPrecedence)
{
    // "2*3^2" is (2*3)^2 = 36 and "2^3^2" is (2^3)^2 = 64, while "-3^2" is -9, so the sign applies
    // after the power; blanks inside and at the end are accepted and "007" reads as 7.
    const ValueCase cases[] = {
        {"3*100/4", 75},
        {"10/4", 2.5},
        {"-3+5", 2},
        {"+3", 3},
        {"2*3^2", 36}, // "*", "/" and "^" share one precedence, left to right
        {"2^3^2", 64},
        {"2+3*4", 14},
        {"(2+3)*4", 20},
        {"-3^2", -9},
        {"1 + 2 * ( 3 - 1 ) ", 5},
        {"10-4-3", 3},
        {"2.5*2", 5},
        {"0.125", 0.125},
        {"007", 7},
    };
    for (const ValueCase &c : cases)
        EXPECT_DOUBLE_EQ(EvaluateExpression(Num(c.expr)), c.expected) << c.expr;
}

TEST_P(ExpressionEvaluatorTest, BuiltInFunctions)
{
    const double pi = 3.14159265358979323846;
    // Rounding sends halves to the even value (2.5 to 2, 3.5 to 4, -2.5 to -2), function names
    // ignore case, and Mod truncates its operands first, so Mod(7.9,3.9) is 7 mod 3 = 1 and
    // Mod(-7,3) keeps the dividend's sign.
    const ValueCase cases[] = {
        {"round(2.5)", 2}, {"Round(3.5)", 4}, {"ROUND(-2.5)", -2},
        {"Trunc(-2.7)", -2}, {"Frac(2.75)", 0.75}, {"Ceil(1.2)", 2}, {"Floor(-1.2)", -2},
        {"Abs(-4)", 4}, {"Sqr(3)", 9}, {"Sqrt(16)", 4}, {"Neg(5)", -5}, {"Exp(0)", 1},
        {"Ln(1)", 0}, {"Log10(1000)", 3}, {"Log2(1024)", 10},
        {"Sin(0)", 0}, {"Cos(0)", 1}, {"Tan(0)", 0}, {"SinD(90)", 1}, {"CosD(0)", 1}, {"TanD(45)", 1},
        {"ArcSin(1)", pi / 2}, {"ArcCos(1)", 0}, {"ArcTan(1)", pi / 4},
        {"ArcSinD(1)", 90}, {"ArcCosD(0)", 90}, {"ArcTanD(1)", 45},
        {"SinH(0)", 0}, {"CosH(0)", 1}, {"TanH(0)", 0}, {"ArcSinH(0)", 0}, {"ArcCosH(1)", 0}, {"ArcTanH(0)", 0},
        {"Cotan(1)", 1 / std::tan(1.0)},
        {"DegToRad(180)", pi}, {"RadToDeg(1)", 57.29577951308232},
        {"GradToRad(100)", 1.5707963267948967}, {"RadToGrad(1)", 63.66197723675813},
        {"Max(3,7)", 7}, {"Min(3,7)", 3}, {"Max(7 ,3)", 7}, {"Min(-1,-1)", -1},
        {"Mod(7,3)", 1}, {"Mod(-7,3)", -1}, {"Mod(7.9,3.9)", 1}, {"Mod(7,0)", 0}, {"Mod(7,-2)", 0},
        {"Power(2,10)", 1024}, {"Power(4,0.5)", 2},
        {"Round(Sqrt(2)*10)", 14},
        {"Max(Min(1,2),Abs(-3))*2", 6},
    };
    for (const ValueCase &c : cases) {
        // The two-argument functions need a blank before the comma where the comma is the
        // decimal separator.
        QString expr = QString::fromUtf8(c.expr);
        // Example under German: Num turns "Mod(7.9,3.9)" into "Mod(7,9.3,9)", and the replace
        // gives "Mod(7,9 ,3,9)", whose blank keeps the argument comma from being read as a decimal
        // separator.
        if (Comma()) {
            expr = Num(c.expr);
            expr.replace(QLatin1Char('.'), QStringLiteral(" ,")); // the swapped argument commas
        }
        EXPECT_NEAR(EvaluateExpression(expr), c.expected, 1e-12) << expr.toStdString();
    }
    // Rnd(n) must give one of the whole numbers 0 to n-1, so fifty draws of Rnd(3) may only be 0,
    // 1 or 2.
    for (int i = 0; i < 50; ++i) {
        const double r = EvaluateExpression(QStringLiteral("Rnd(3)"));
        EXPECT_TRUE(r == 0 || r == 1 || r == 2) << r;
    }
    EXPECT_EQ(EvaluateExpression(QStringLiteral("Rnd(0)")), 0);
    // IsBuiltIn ignores case, and plain "Log" is no function, unlike Log10 and Log2.
    EXPECT_TRUE(TssExpressionEvaluator::IsBuiltIn(QStringLiteral("arctand")));
    EXPECT_FALSE(TssExpressionEvaluator::IsBuiltIn(QStringLiteral("Log")));
}

TEST_P(ExpressionEvaluatorTest, SyntaxErrors)
{
    struct Case
    {
        const char *expr;
        const char *message;
    };
    // The messages pin the parser's rules: no leading blank, names end before "_", a function name
    // needs "(", Max needs two arguments, and a sign or "%" cannot start a value after another
    // operator.
    const Case cases[] = {
        {" 1+1", "Value expected"}, // no blank may start an expression
        {"", "Value expected"},
        {"1+", "Value expected"},
        {"1 1", "incomplete expression"},
        {"(1+2", "')' expected"},
        {"1+2)", "incomplete expression"},
        {"abc", "Undefined identifier \"abc\""},
        {"a_b", "Undefined identifier \"a\""}, // names stop before "_"
        {"Sqrt 4", "'(' expected"},
        {"Max(3)", "',' expected"},
        {"Sin(1;2)", "')' expected"},
        {"--1", "Value expected"},
        {"1*/2", "Value expected"},
        {"%1", "Value expected"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ErrorOf(QString::fromUtf8(c.expr)), c.message) << c.expr;
}

TEST_P(ExpressionEvaluatorTest, DecimalSeparatorOfTheLocale)
{
    if (Comma()) {
        EXPECT_DOUBLE_EQ(EvaluateExpression(QStringLiteral("2,5")), 2.5);
        // Under German a point is no decimal separator, so "2" is read and the leftover ".5"
        // leaves the expression incomplete.
        EXPECT_EQ(ErrorOf(QStringLiteral("2.5")), "incomplete expression");
        // The comma of an argument list is taken as a decimal separator right after a number.
        EXPECT_EQ(ErrorOf(QStringLiteral("Max(3,7)")), "',' expected");
    } else {
        EXPECT_DOUBLE_EQ(EvaluateExpression(QStringLiteral("2.5")), 2.5);
        EXPECT_EQ(ErrorOf(QStringLiteral("2,5")), "incomplete expression");
    }
}

TEST_P(ExpressionEvaluatorTest, ArithmeticErrorsInsteadOfInfinityOrNaN)
{
    struct Case
    {
        const char *expr;
        const char *message;
    };
    // Each case must raise an error instead of yielding an infinite or NaN result; Ln(0) and
    // Log10(0) report overflow, and "1+(1/0)*0" fails at the division even though the later "*0"
    // would hide it.
    const Case cases[] = {
        {"1/0", "Floating point division by zero"},
        {"0/0", "Invalid floating point operation"},
        {"Ln(0)", "Floating point overflow"},
        {"Ln(-1)", "Invalid floating point operation"},
        {"Sqrt(-1)", "Invalid floating point operation"},
        {"ArcSin(2)", "Invalid floating point operation"},
        {"Log10(0)", "Floating point overflow"},
        {"Cotan(0)", "Floating point division by zero"},
        {"Exp(1000)", "Floating point overflow"},
        {"10^400", "Floating point overflow"},
        {"Power(0,-1)", "Floating point overflow"},
        {"Power(-8,0.5)", "Invalid floating point operation"},
        {"Mod(100000000000000000000,3)", "Invalid floating point operation"},
        {"1+(1/0)*0", "Floating point division by zero"},
    };
    for (const Case &c : cases) {
        QString expr = QString::fromUtf8(c.expr);
        if (Comma())
            expr = Num(c.expr).replace(QLatin1Char('.'), QStringLiteral(" ,"));
        EXPECT_EQ(ErrorOf(expr), c.message) << c.expr;
    }
}

TEST_P(ExpressionEvaluatorTest, NestingLimitIsAnError)
{
    // Ten levels past MaxNesting must fail, whether the depth comes from brackets or nested
    // function calls, while five below the limit still evaluates.
    const int deep = TssExpressionEvaluator::MaxNesting + 10;
    const QString tooDeep = QString(deep, QLatin1Char('(')) + QLatin1Char('1') + QString(deep, QLatin1Char(')'));
    EXPECT_EQ(ErrorOf(tooDeep), "Expression nested too deeply");
    const QString functions = QStringLiteral("Abs(").repeated(deep)
                              + QLatin1Char('1') + QString(deep, QLatin1Char(')'));
    EXPECT_EQ(ErrorOf(functions), "Expression nested too deeply");
    const int ok = TssExpressionEvaluator::MaxNesting - 5;
    EXPECT_EQ(EvaluateExpression(QString(ok, QLatin1Char('(')) + QLatin1Char('1') + QString(ok, QLatin1Char(')'))), 1);
    // The evaluator is usable again after the failure.
    TssExpressionEvaluator ev(tooDeep);
    EXPECT_THROW(ev.Value(), EssExpressionError);
    ev.SetExpression(QStringLiteral("(2)"));
    EXPECT_EQ(ev.Value(), 2);
}

ENGINE_LOCALES(ExpressionEvaluatorTest);
