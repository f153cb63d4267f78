#pragma once

#include "core/Variant.h"
#include "providers/WqlQuery.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// CIM type codes of class properties.
namespace CimType {
inline constexpr int SInt16 = 2;
inline constexpr int SInt32 = 3;
inline constexpr int Real32 = 4;
inline constexpr int Real64 = 5;
inline constexpr int String = 8;
inline constexpr int Boolean = 11;
inline constexpr int SInt8 = 16;
inline constexpr int UInt8 = 17;
inline constexpr int UInt16 = 18;
inline constexpr int UInt32 = 19;
inline constexpr int SInt64 = 20;
inline constexpr int UInt64 = 21;
inline constexpr int DateTime = 101;
} // namespace CimType

struct WqlProperty
{
    QString name;
    int cimType = CimType::String;
};

// One object of a class. value() may be asked for any property index of the class, in any
// order and more than once; an object computes what it is asked for (and may keep it).
// A property with no value is Variant::null().
class WqlObject
{
public:
    virtual ~WqlObject() = default;
    virtual Variant value(int property) const = 0;
};

// Called for each object; returning false ends the enumeration.
using WqlVisit = std::function<bool(const WqlObject &)>;

class WqlClass
{
public:
    virtual ~WqlClass() = default;
    virtual QString name() const = 0;
    virtual QList<WqlProperty> properties() const = 0;
    // Visits the objects. `needed` holds the indexes of the properties the query reads, so
    // that a class can leave out the work of the others (value() still answers for any).
    virtual void enumerate(const QList<int> &needed, const WqlVisit &visit) const = 0;
};

// An association links objects of two classes; ASSOCIATORS OF an object of either class gives
// the linked objects of the other.
struct WqlAssociation
{
    QString name;
    QString classA;
    QString classB;
    // Whether object `a` of classA and object `b` of classB are linked.
    std::function<bool(const WqlObject &a, const WqlObject &b)> linked;
};

class WqlClassSet
{
public:
    virtual ~WqlClassSet() = default;
    // The class of that name (any letter case), or nullptr.
    virtual const WqlClass *findClass(const QString &name) const = 0;
    // The associations known, any of which an ASSOCIATORS query may name.
    virtual QList<WqlAssociation> associations() const = 0;
};

struct WqlColumn
{
    QString name; // as the class spells it
    int cimType = CimType::String;
};

struct WqlResult
{
    QString error;           // "Invalid query" or "Invalid class"; empty when the query ran
    QList<WqlColumn> columns;
    TDataArray rows;         // one value per column, in column order
    qint64 count = -1;       // objects the query matched, when asked for; else -1
};

struct WqlRunOptions
{
    // Most rows to return; a negative number means all. At least one row is returned when
    // there is an object, so 0 gives one row as 1 does.
    int maxRows = -1;
    // Count every object the query matches (the enumeration then goes on past maxRows, but
    // the properties of the objects past it are not computed).
    bool count = false;
};

// Runs a parsed query. Columns: for SELECT * (and ASSOCIATORS) every property of the class in
// case-insensitive alphabetical order; for a list of properties, that list in the order
// written, each named once. A condition is true, false or unknown: a comparison with a null
// value is unknown, NOT of unknown is unknown, and only objects for which it is true are
// returned. Texts compare ignoring letter case; numbers compare as numbers, and a text
// compared with a number is read as a number when it is one.
// Errors: an unknown class (or association) gives "Invalid class"; an unknown property, in the
// list, the condition or the object key, gives "Invalid query".
WqlResult RunWql(const WqlClassSet &classes, const WqlQuery &query, const WqlRunOptions &options = {});

// Parses and runs `text`.
WqlResult RunWqlText(const WqlClassSet &classes, const QString &text, const WqlRunOptions &options = {});

// Whether `ns` names the one namespace the engine serves: root\cimv2 with either kind of
// slash, any letter case; empty text means that namespace too.
bool IsWqlNamespace(const QString &ns);

// A counter of a property declared uint32: its value modulo 2^32.
Variant CimUInt32Counter(quint64 counter);
