#pragma once

#include "core/Variant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The parsed form of a WQL query: a plain record. Nothing in it is ever used to build a path
// or a command; the engine only compares it with the classes it knows.
//
//   SELECT * | p1, p2 ... FROM Class [WHERE condition]
//   ASSOCIATORS OF {Class.Key="value"} WHERE AssocClass = Association
//
// Keywords, class and property names ignore letter case. A condition combines comparisons
// (= <> != < > <= >=), LIKE with a text pattern, IS [NOT] NULL, AND, OR, NOT and
// parentheses; NOT binds tighter than AND, AND tighter than OR. Operands are property names
// or literals: '...' or "..." texts (a backslash takes the next character as it is), integers,
// decimals and TRUE/FALSE.

// Text that the query reader and the engine give for a query they cannot run.
inline constexpr const char *kWqlInvalidQuery = "Invalid query";
inline constexpr const char *kWqlInvalidClass = "Invalid class";

enum class WqlOp { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, Like };

// A property name or a literal value.
struct WqlOperand
{
    bool isProperty = false;
    QString property; // as written
    Variant literal;  // text, Int64, UInt64, Double or Boolean
};

struct WqlCondition
{
    enum class Kind { Compare, IsNull, IsNotNull, And, Or, Not };
    Kind kind = Kind::Compare;
    WqlOp op = WqlOp::Equal;      // Compare
    WqlOperand left, right;       // Compare: both; IsNull/IsNotNull: left
    std::shared_ptr<const WqlCondition> a, b; // And/Or: both; Not: a
    int depth = 1; // levels of the tree below and including this node
};

// Deepest condition tree the reader accepts; evaluating and freeing a tree recurse over it.
inline constexpr int kWqlMaxConditionDepth = 256;

struct WqlQuery
{
    enum class Kind { Select, Associators };
    Kind kind = Kind::Select;

    // SELECT
    bool allProperties = false;
    QStringList properties; // as written, in the order written
    QString className;      // also the class of the source object of ASSOCIATORS
    std::shared_ptr<const WqlCondition> where; // none: every object

    // ASSOCIATORS OF {className.keyProperty="keyValue"} WHERE AssocClass = association
    QString keyProperty;
    QString keyValue;
    QString association;
};

// Parses one query. No value, with *error set to "Invalid query", when the text does not
// follow the grammar (including an unterminated [ set in a LIKE pattern).
std::optional<WqlQuery> ParseWql(const QString &text, QString *error = nullptr);

// The full query of the WMI item: its "select" option followed by its "query" option, as
// they are. With the default select ("select * from ") a bare class name, optionally with a
// where clause, makes a complete query.
QString ItemQueryText(const QString &select, const QString &query);

// Whether a LIKE pattern is well formed (every [ set is closed).
bool IsValidLikePattern(const QString &pattern);

// LIKE matching, ignoring letter case: % any run of characters, _ one character, [abc] one of
// a set, [a-z] a range, [^...] none of them; anything else stands for itself. Runs in
// time proportional to text length times pattern length. A malformed pattern matches nothing.
bool WqlLike(const QString &text, const QString &pattern);
