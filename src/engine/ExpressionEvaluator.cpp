/*
 * Parses and evaluates arithmetic in a single pass. Value resets the state, reads the first
 * character and calls ParseExpression. That descends through ParseTerm and ParseFactor, and
 * ParseFactor recurses into ParseExpression for parentheses and function arguments. FLook holds
 * the look-ahead character and FPtr counts the characters read, so GetChar must run before
 * anything reads FLook. Functions are found by case-insensitive name in a table whose positions
 * match the TFunction values. Every failure surfaces as EssExpressionError.
 */
#include "engine/ExpressionEvaluator.h"

#include "core/Variant.h"

#include <QLocale>
#include <QRandomGenerator>

#include <charconv>
#include <cmath>
#include <string>

namespace {

bool IsLetter(QChar c)
{
    // Only ASCII letters start a name. Any other non-digit makes ParseFactor fall to GetNumber,
    // which fails with "Value expected".
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

bool IsDigit(QChar c)
{
    const char16_t u = c.unicode();
    return u >= '0' && u <= '9';
}

bool IsWhite(QChar c)
{
    // Only space and tab are skipped. A line break left in an expression ends up as an error.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The built-in functions; the position in this table (from 1) is the function's index.
enum TFunction {
    // Zero means "no function"; FunctionIndex returns it for unknown names.
    fnNone,
    fnArcCos, fnArcCosD, fnArcCosH, fnArcSin, fnArcSinD, fnArcSinH, fnArcTanH, fnCosH, fnCotan, fnLog10,
    fnLog2, fnLn, fnSinH, fnGradToRad, fnRadToGrad, fnCeil, fnFloor, fnAbs, fnArcTan, fnArcTanD,
    fnCos, fnCosD, fnExp, fnFrac, fnRound, fnRnd, fnSin, fnSinD, fnSqr, fnSqrt,
    fnTan, fnTanD, fnTanH, fnTrunc, fnDegToRad, fnRadToDeg, fnMin, fnMax, fnPower, fnMod,
    fnNeg,
};

// Must list the names in exactly the TFunction order, with entry 0 empty for fnNone. A new
// function needs an entry at the same position in both.
const char *const FunctionNames[] = {
    "",
    "ArcCos", "ArcCosD", "ArcCosH", "ArcSin", "ArcSinD", "ArcSinH", "ArcTanH", "CosH", "Cotan", "Log10",
    "Log2", "Ln", "SinH", "GradToRad", "RadToGrad", "Ceil", "Floor", "Abs", "ArcTan", "ArcTanD",
    "Cos", "CosD", "Exp", "Frac", "Round", "Rnd", "Sin", "SinD", "Sqr", "Sqrt",
    "Tan", "TanD", "TanH", "Trunc", "DegToRad", "RadToDeg", "Min", "Max", "Power", "Mod",
    "Neg",
};
// Entry 0 is excluded, so valid indexes run from 1 to FunctionCount.
constexpr int FunctionCount = int(sizeof FunctionNames / sizeof FunctionNames[0]) - 1;

int FunctionIndex(const QString &name)
{
    // Linear and case-insensitive: "sqrt" and "SQRT" both give fnSqrt.
    for (int i = 1; i <= FunctionCount; ++i) {
        if (name.compare(QLatin1String(FunctionNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    }
    return fnNone;
}

// The factors are 180/π and π/180.
constexpr double RadToDegFactor = 57.29577951308232;
constexpr double DegToRadFactor = 0.017453292519943295;

[[noreturn]] void Fail(const QString &message)
{
    // Marked noreturn, so callers such as Identifier need no return after calling it.
    throw EssExpressionError(message);
}

// Results must be finite numbers: an infinite or undefined result fails like the arithmetic
// error that produced it.
double Checked(double r)
{
    if (std::isnan(r))
        Fail(QStringLiteral("Invalid floating point operation"));
    if (std::isinf(r))
        Fail(QStringLiteral("Floating point overflow"));
    return r;
}

// Truncates toward zero and fails when WholeDoubleToInt64 rejects the whole value.
qint64 TruncToInt(double x)
{
    qint64 r = 0;
    if (!WholeDoubleToInt64(std::trunc(x), &r))
        Fail(QStringLiteral("Invalid floating point operation"));
    return r;
}

double Divide(double a, double b)
{
    // 0/0 fails as an invalid operation, while 5/0 fails as division by zero.
    if (b == 0) {
        if (a == 0)
            Fail(QStringLiteral("Invalid floating point operation"));
        Fail(QStringLiteral("Floating point division by zero"));
    }
    return Checked(a / b);
}

// Results are not checked here. ParseFunction passes them through Checked, so Sqrt(-1) (NaN) fails
// as an invalid operation and Ln(0) (minus infinity) fails as an overflow.
double OneArgument(int index, double x)
{
    switch (index) {
    case fnArcCos: return std::acos(x);
    case fnArcCosD: return std::acos(x) * RadToDegFactor;
    case fnArcCosH: return std::acosh(x);
    case fnArcSin: return std::asin(x);
    case fnArcSinD: return std::asin(x) * RadToDegFactor;
    case fnArcSinH: return std::asinh(x);
    case fnArcTanH: return std::atanh(x);
    case fnCosH: return std::cosh(x);
    // Goes through Divide, so a tangent of exactly 0, as in Cotan(0), fails as division by zero.
    case fnCotan: return Divide(1.0, std::tan(x));
    case fnLog10: return std::log10(x);
    case fnLog2: return std::log2(x);
    case fnLn: return std::log(x);
    case fnSinH: return std::sinh(x);
    // The factors are π/200 and 200/π.
    case fnGradToRad: return x * 0.015707963267948967;
    case fnRadToGrad: return x * 63.66197723675813;
    case fnCeil: return std::ceil(x);
    case fnFloor: return std::floor(x);
    case fnAbs: return std::fabs(x);
    case fnArcTan: return std::atan(x);
    case fnArcTanD: return std::atan(x) * RadToDegFactor;
    case fnCos: return std::cos(x);
    case fnCosD: return std::cos(x * DegToRadFactor);
    case fnExp: return std::exp(x);
    // Keeps the sign: Frac(-2.5) is -0.5.
    case fnFrac: return x - std::trunc(x);
    case fnRound: return std::nearbyint(x); // halves to even in the default rounding mode
    // Returns a random whole number from 0 to n-1, where n is x truncated. Rnd(5.9) gives 0 to 4,
    // and any x below 1 gives 0.
    case fnRnd: {
        const qint64 n = TruncToInt(x);
        return n > 0 ? double(QRandomGenerator::global()->bounded(quint64(n))) : 0.0;
    }
    case fnSin: return std::sin(x);
    case fnSinD: return std::sin(x * DegToRadFactor);
    case fnSqr: return x * x;
    case fnSqrt: return std::sqrt(x);
    case fnTan: return std::tan(x);
    case fnTanD: return std::tan(x * DegToRadFactor);
    case fnTanH: return std::tanh(x);
    case fnTrunc: return std::trunc(x);
    case fnDegToRad: return x * DegToRadFactor;
    case fnRadToDeg: return x * RadToDegFactor;
    case fnNeg: return -x;
    default: Fail(QStringLiteral("Unknown function"));
    }
}

double TwoArguments(int index, double a, double b)
{
    switch (index) {
    // On a tie, Min and Max both return a.
    case fnMin: return b < a ? b : a;
    case fnMax: return b > a ? b : a;
    case fnPower: return std::pow(a, b);
    case fnMod: {
        const qint64 ia = TruncToInt(a);
        const qint64 ib = TruncToInt(b);
        // Both arguments are truncated first, and a divisor below 1 gives 0 rather than an error.
        // The remainder keeps the sign of the dividend: Mod(-7.9, 3) is -7 % 3 = -1.
        return ib < 1 ? 0.0 : double(ia % ib);
    }
    default: Fail(QStringLiteral("Unknown function"));
    }
}

bool IsTwoArgument(int index)
{
    // These four take two comma-separated arguments; every other function takes one.
    return index == fnMin || index == fnMax || index == fnPower || index == fnMod;
}

} // namespace

bool TssExpressionEvaluator::IsBuiltIn(const QString &name)
{
    return FunctionIndex(name) != fnNone;
}

// FPtr is 1-based, so FExpression[FPtr - 1] is the new look-ahead. Past the end FLook becomes
// QChar(0), which the parser treats as end of input.
void TssExpressionEvaluator::GetChar()
{
    ++FPtr;
    FLook = FPtr <= FExpression.size() ? FExpression[FPtr - 1] : QChar(0);
}

void TssExpressionEvaluator::SkipWhite()
{
    while (IsWhite(FLook))
        GetChar();
}

// Also skips following blanks, so after every consumed token FLook sits on the next non-blank
// character.
void TssExpressionEvaluator::Match(QChar c)
{
    if (FLook != c)
        Fail(QLatin1Char('\'') + c + QStringLiteral("' expected"));
    GetChar();
    SkipWhite();
}

// A name is a letter followed by letters or digits, such as "Log10". start is the index of the
// current look-ahead.
QString TssExpressionEvaluator::GetName()
{
    if (!IsLetter(FLook))
        Fail(QStringLiteral("Name expected"));
    const int start = FPtr - 1;
    while (IsLetter(FLook) || IsDigit(FLook))
        GetChar();
    // After the loop the look-ahead is at index FPtr - 1, so the name is FPtr - 1 - start
    // characters long.
    const QString name = FExpression.mid(start, FPtr - 1 - start);
    SkipWhite();
    return name;
}

// Rebuilds the digits with a '.' so from_chars reads them regardless of locale. There is no sign
// or exponent: a minus is handled by ParseExpression, and "1e5" stops at 'e' and later fails as
// incomplete.
double TssExpressionEvaluator::GetNumber()
{
    if (!IsDigit(FLook))
        Fail(QStringLiteral("Value expected"));
    std::string digits;
    while (IsDigit(FLook)) {
        digits += char(FLook.unicode());
        GetChar();
    }
    if (FLook == FDecimalSeparator) {
        Match(FDecimalSeparator);
        digits += '.';
        while (IsDigit(FLook)) {
            digits += char(FLook.unicode());
            GetChar();
        }
    }
    SkipWhite();
    double v = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // Only a value too large for a double fails here.
    if (res.ec == std::errc::result_out_of_range)
        Fail(QStringLiteral("Floating point overflow"));
    return v;
}

double TssExpressionEvaluator::ParseExpression()
{
    // FDepth counts the open ParseExpression calls, one per parenthesis or function argument. This
    // bounds recursion at MaxNesting (200) levels.
    if (++FDepth > MaxNesting) {
        FDepth = 0;
        Fail(QStringLiteral("Expression nested too deeply"));
    }
    double result = 0;
    // A leading sign starts from 0, so "-3" is 0 - 3. A sign is allowed only where an expression
    // starts, so "2*-3" fails with "Value expected" and must be written "2*(-3)".
    if (FLook != QLatin1Char('+') && FLook != QLatin1Char('-'))
        result = ParseTerm();
    while (FLook == QLatin1Char('+') || FLook == QLatin1Char('-')) {
        const bool add = FLook == QLatin1Char('+');
        Match(FLook);
        const double b = ParseTerm();
        // Each sum is checked, so a sum that overflows to infinity fails.
        result = Checked(add ? result + b : result - b);
    }
    --FDepth;
    return result;
}

// "*", "/" and "^" share one level and apply left to right: "2*3^2" is (2*3)^2 = 36, and "2^3*2"
// is 16.
double TssExpressionEvaluator::ParseTerm()
{
    double a = ParseFactor();
    for (;;) {
        const QChar op = FLook;
        if (op == QLatin1Char('*')) {
            Match(op);
            a = Checked(a * ParseFactor());
        } else if (op == QLatin1Char('/')) {
            Match(op);
            a = Divide(a, ParseFactor());
        } else if (op == QLatin1Char('^')) {
            Match(op);
            a = Checked(std::pow(a, ParseFactor()));
        } else {
            return a;
        }
    }
}

// A factor is a parenthesised expression, a name (which must be a function) or an unsigned number.
double TssExpressionEvaluator::ParseFactor()
{
    if (FLook == QLatin1Char('(')) {
        Match(QLatin1Char('('));
        const double v = ParseExpression();
        Match(QLatin1Char(')'));
        return v;
    }
    if (IsLetter(FLook))
        return Identifier(GetName());
    return GetNumber();
}

// An identifier names a built-in function; there are no variables.
double TssExpressionEvaluator::Identifier(const QString &name)
{
    const int fn = FunctionIndex(name);
    if (fn != fnNone)
        return ParseFunction(fn);
    Fail(QStringLiteral("Undefined identifier \"%1\"").arg(name));
}

// Each argument is a full expression, so "Max(-1, 2+3)" gives 5. Each argument also counts toward
// the nesting limit.
double TssExpressionEvaluator::ParseFunction(int index)
{
    Match(QLatin1Char('('));
    double r;
    if (IsTwoArgument(index)) {
        const double a = ParseExpression();
        Match(QLatin1Char(','));
        const double b = ParseExpression();
        r = TwoArguments(index, a, b);
    } else {
        r = OneArgument(index, ParseExpression());
    }
    Match(QLatin1Char(')'));
    return Checked(r);
}

double TssExpressionEvaluator::Value()
{
    // The separator is read from the current locale on every call. A decimal point longer than one
    // character falls back to '.'.
    const QString dp = QLocale().decimalPoint();
    FDecimalSeparator = dp.size() == 1 ? dp[0] : QLatin1Char('.');
    // Resets the state so the same evaluator can run again after SetExpression.
    FDepth = 0;
    FPtr = 0;
    try {
        GetChar();
        const double v = ParseExpression();
        // Input left over after a complete expression, such as a stray ")", is an error.
        if (FLook != QChar(0))
            Fail(QStringLiteral("incomplete expression"));
        return v;
    } catch (const EssExpressionError &) {
        throw;
    } catch (const std::exception &e) {
        throw EssExpressionError(QString::fromUtf8(e.what()));
    }
}

// Uses a fresh evaluator, so nothing carries over between calls.
double EvaluateExpression(const QString &expression)
{
    TssExpressionEvaluator evaluator(expression);
    return evaluator.Value();
}
