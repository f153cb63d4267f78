#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <stdexcept>

// Errors of the expression evaluator and its value lists; the message is the text shown in
// the log.
class EssError : public std::runtime_error
{
public:
    explicit EssError(const QString &message) : std::runtime_error(message.toStdString()) {}
};
class EssBadName : public EssError
{
    using EssError::EssError;
};
class EssNoSuchName : public EssError
{
    using EssError::EssError;
};
class EssNoSuchIndex : public EssError
{
    using EssError::EssError;
};
class EssExpressionError : public EssError
{
    using EssError::EssError;
};

struct TssNamedValue
{
    QString FName;
    double FValue = 0;
};

// Named values looked up for identifiers of an expression, in order of addition.
class TssNamedValues
{
public:
    // Adds a value; the name may hold only letters, digits and "_". An entry of the same name
    // is removed first.
    void Add(const QString &aName, double aValue);
    void Delete(const QString &aName);
    // The first entry whose name matches (ignoring ASCII case unless case-sensitive); -1 when
    // none.
    int IndexOf(const QString &aName) const;
    double GetValueByName(const QString &aName) const;
    double GetValueByIndex(int i) const;
    double GetValues(int i) const { return GetValueByIndex(i); }
    QString GetName(int i) const;
    int GetCount() const { return int(FValueList.size()); }
    void Clear();
    void Assign(const TssNamedValues &source);
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value) { FCaseSensitive = value; }

    std::function<void()> OnChange;

private:
    void Changed();
    void CheckIndex(int i) const;

    bool FCaseSensitive = false;
    int FUpdateCount = 0;
    QList<TssNamedValue> FValueList;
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
    // (sender, identifier, value, undefined): asked for identifiers the named values do not
    // hold; clearing `undefined` supplies `value`.
    using TssGetValueEvent = std::function<void(TssExpressionEvaluator *, const QString &, double &, bool &)>;

    static constexpr int MaxNesting = 200;

    TssExpressionEvaluator() = default;
    explicit TssExpressionEvaluator(const QString &expression) : FExpression(expression) {}

    QString Expression() const { return FExpression; }
    void SetExpression(const QString &value);
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value);
    TssNamedValues &NamedValues() { return FNamedValues; }
    void SetNamedValues(const TssNamedValues &values) { FNamedValues.Assign(values); }

    // Evaluates the expression.
    double Value();

    static bool IsBuiltIn(const QString &name);

    std::function<void()> OnChange;
    TssGetValueEvent OnGetValue;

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

    bool FCaseSensitive = false;
    QString FExpression;
    QChar FLook;
    TssNamedValues FNamedValues;
    int FPtr = 0;
    TssNamedValues FTempVariables;
    QChar FDecimalSeparator = QLatin1Char('.');
    int FDepth = 0;
};

// Evaluates one expression with a fresh evaluator: no named values, no callback.
double EvaluateExpression(const QString &expression);
