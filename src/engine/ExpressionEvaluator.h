#pragma once

#include <QString>

#include <stdexcept>

// Errors of the expression evaluator; the message is the text shown in the log.
class EssError : public std::runtime_error
{
public:
    explicit EssError(const QString &message) : std::runtime_error(message.toStdString()) {}
};
class EssExpressionError : public EssError
{
    using EssError::EssError;
};

// Computes the value of an arithmetic expression such as "3*100/4" or "Round(Sqrt(2)*10)" as
// a double: a recursive-descent parser with one character of look-ahead that evaluates while
// it parses. "+" "-" bind weaker than "*" "/" "^", which share one precedence and associate to
// the left. Numbers use the locale's decimal separator. Every failure raises
// EssExpressionError; so does a result that is infinite or not a number, and nesting deeper
// than MaxNesting.
class TssExpressionEvaluator
{
public:
    static constexpr int MaxNesting = 200;

    TssExpressionEvaluator() = default;
    explicit TssExpressionEvaluator(const QString &expression) : FExpression(expression) {}

    void SetExpression(const QString &value) { FExpression = value; }

    // Evaluates the expression.
    double Value();

    static bool IsBuiltIn(const QString &name);

private:
    void GetChar();
    void SkipWhite();
    void Match(QChar c);
    QString GetName();
    double GetNumber();
    double ParseExpression();
    double ParseTerm();
    double ParseFactor();
    double ParseFunction(int index);
    double Identifier(const QString &name);

    QString FExpression;
    QChar FLook;
    int FPtr = 0;
    QChar FDecimalSeparator = QLatin1Char('.');
    int FDepth = 0;
};

// Evaluates one expression with a fresh evaluator.
double EvaluateExpression(const QString &expression);
