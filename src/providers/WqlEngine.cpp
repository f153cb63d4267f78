/*
 * Runs parsed WQL queries against classes reached through the WqlClass interface. RunSelect
 * resolves the class, chooses the columns and binds the WHERE tree to property indexes. It then
 * enumerates objects, evaluates the condition in three-valued logic and hands matches to a RowSink
 * that copies column values and applies maxRows and counting. RunAssociators finds the source
 * object whose key property equals the given text and feeds the linked objects of the
 * association's other class to the same sink. Comparisons use exact numbers where both sides
 * convert and case-insensitive text otherwise.
 */
#include "providers/WqlEngine.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Unknown comes from comparing with a null or empty value; only True selects an object.
enum class Truth { False, True, Unknown };

Truth FromBool(bool b)
{
    return b ? Truth::True : Truth::False;
}

// Property names of one class, looked up ignoring case.
class PropertyIndex
{
public:
    // Keys are case-folded names; if two properties fold to the same key, the later index replaces
    // the earlier in the hash.
    explicit PropertyIndex(const QList<WqlProperty> &props)
    {
        for (int i = 0; i < props.size(); ++i)
            m_index.insert(props.at(i).name.toCaseFolded(), i);
    }

    // Returns -1 for a name the class lacks, which callers turn into an "Invalid query" failure.
    int find(const QString &name) const { return m_index.value(name.toCaseFolded(), -1); }

private:
    QHash<QString, int> m_index;
};

// A condition with its property names replaced by indexes of the class.
struct Bound
{
    WqlCondition::Kind kind = WqlCondition::Kind::Compare;
    WqlOp op = WqlOp::Equal;
    int leftProperty = -1, rightProperty = -1; // -1: the literal
    Variant leftLiteral, rightLiteral;
    // Children: a alone for Not, a and b for And and Or; both null for comparisons and null tests.
    std::unique_ptr<Bound> a, b;
};

// Adds each property the condition reads to needed, once, so enumerate can skip computing others;
// fails only on a property name the class lacks.
bool BindOperand(const WqlOperand &o, const PropertyIndex &index, int &property, Variant &literal,
                 QList<int> &needed)
{
    if (!o.isProperty) {
        literal = o.literal;
        return true;
    }
    property = index.find(o.property);
    if (property < 0)
        return false;
    if (!needed.contains(property))
        needed << property;
    return true;
}

// Builds the bound tree recursively, and any unknown property anywhere makes the whole result
// null. Compare binds its right operand and then falls through to bind the left as the null tests
// do; And and Or bind b and then fall through to bind a as Not does.
std::unique_ptr<Bound> Bind(const WqlCondition &c, const PropertyIndex &index, QList<int> &needed)
{
    auto b = std::make_unique<Bound>();
    b->kind = c.kind;
    b->op = c.op;
    switch (c.kind) {
    case WqlCondition::Kind::Compare:
        if (!BindOperand(c.right, index, b->rightProperty, b->rightLiteral, needed))
            return nullptr;
        [[fallthrough]];
    case WqlCondition::Kind::IsNull:
    case WqlCondition::Kind::IsNotNull:
        if (!BindOperand(c.left, index, b->leftProperty, b->leftLiteral, needed))
            return nullptr;
        return b;
    case WqlCondition::Kind::And:
    case WqlCondition::Kind::Or:
        b->b = Bind(*c.b, index, needed);
        if (!b->b)
            return nullptr;
        [[fallthrough]];
    case WqlCondition::Kind::Not:
        b->a = Bind(*c.a, index, needed);
        if (!b->a)
            return nullptr;
        return b;
    }
    return nullptr;
}

// A number taken from a value, keeping 64-bit integers exact.
struct Number
{
    // Kind tells which of i, u or d holds the value; keeping signed and unsigned apart keeps
    // integers above 2^53 exact instead of rounding them through double.
    enum class Kind { Signed, Unsigned, Real } kind = Kind::Real;
    qint64 i = 0;
    quint64 u = 0;
    double d = 0;
};

// Booleans become 0 or 1, integers keep their signedness, floats and dates become doubles, and
// strings are tried as signed, then unsigned, then double. NaN and every other type are not
// numbers.
bool ToNumber(const Variant &v, Number &n)
{
    if (v.isBool()) {
        n.kind = Number::Kind::Signed;
        n.i = v.toBool() ? 1 : 0;
        return true;
    }
    if (v.isInteger()) {
        if (v.isSigned()) {
            n.kind = Number::Kind::Signed;
            n.i = v.toInt64();
        } else {
            n.kind = Number::Kind::Unsigned;
            n.u = v.toUInt64();
        }
        return true;
    }
    if (v.isFloat() || v.isDate()) {
        n.kind = Number::Kind::Real;
        n.d = v.toDouble(nullptr, QLocale::c());
        return !std::isnan(n.d);
    }
    if (!v.isString())
        return false;
    const QString &s = v.stringRef();
    bool ok = false;
    // Example: "18446744073709551615" does not fit toLongLong, so it is kept exact as Unsigned
    // instead of falling through to a rounded double.
    n.i = s.toLongLong(&ok);
    if (ok) {
        n.kind = Number::Kind::Signed;
        return true;
    }
    n.u = s.toULongLong(&ok);
    if (ok) {
        n.kind = Number::Kind::Unsigned;
        return true;
    }
    n.d = s.toDouble(&ok);
    n.kind = Number::Kind::Real;
    return ok && !std::isnan(n.d);
}

template<typename T>
int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// For integers of different signedness, a negative signed value is below any unsigned one;
// otherwise both compare as unsigned. Example: Signed -1 against Unsigned 0 gives -1 without
// turning -1 into 2^64-1.
int CompareNumbers(const Number &a, const Number &b)
{
    using K = Number::Kind;
    if (a.kind == K::Real || b.kind == K::Real) {
        auto asDouble = [](const Number &n) {
            return n.kind == K::Real ? n.d : (n.kind == K::Signed ? double(n.i) : double(n.u));
        };
        return Order(asDouble(a), asDouble(b));
    }
    if (a.kind == K::Signed && b.kind == K::Signed)
        return Order(a.i, b.i);
    if (a.kind == K::Unsigned && b.kind == K::Unsigned)
        return Order(a.u, b.u);
    if (a.kind == K::Signed)
        return a.i < 0 ? -1 : Order(quint64(a.i), b.u);
    return b.i < 0 ? 1 : Order(a.u, quint64(b.i));
}

QString ToText(const Variant &v)
{
    return v.isString() ? v.stringRef() : v.toString(QLocale::c());
}

Truth Compare(WqlOp op, const Variant &left, const Variant &right)
{
    // A null or empty operand makes every operator, LIKE included, Unknown.
    if (left.isEmptyOrNull() || right.isEmptyOrNull())
        return Truth::Unknown;
    if (op == WqlOp::Like)
        return FromBool(WqlLike(ToText(left), ToText(right)));
    int order = 0;
    Number a, b;
    // Numbers are compared only when at least one side is not a string and both convert. Example:
    // a text property "10" against the literal 9 compares as 10 > 9, while two texts compare as
    // text, so "10" is below "9".
    if (!(left.isString() && right.isString()) && ToNumber(left, a) && ToNumber(right, b))
        order = CompareNumbers(a, b);
    else
        order = QString::compare(ToText(left), ToText(right), Qt::CaseInsensitive);
    switch (op) {
    case WqlOp::Equal:
        return FromBool(order == 0);
    case WqlOp::NotEqual:
        return FromBool(order != 0);
    case WqlOp::Less:
        return FromBool(order < 0);
    case WqlOp::Greater:
        return FromBool(order > 0);
    case WqlOp::LessEqual:
        return FromBool(order <= 0);
    case WqlOp::GreaterEqual:
        return FromBool(order >= 0);
    case WqlOp::Like:
        break;
    }
    return Truth::Unknown;
}

// An operand bound to an index reads the object's property, otherwise its literal; IS NULL and IS
// NOT NULL are never Unknown.
Truth Evaluate(const Bound &c, const WqlObject &o)
{
    auto operand = [&o](int property, const Variant &literal) {
        return property >= 0 ? o.value(property) : literal;
    };
    switch (c.kind) {
    case WqlCondition::Kind::Compare:
        return Compare(c.op, operand(c.leftProperty, c.leftLiteral), operand(c.rightProperty, c.rightLiteral));
    case WqlCondition::Kind::IsNull:
        return FromBool(operand(c.leftProperty, c.leftLiteral).isEmptyOrNull());
    case WqlCondition::Kind::IsNotNull:
        return FromBool(!operand(c.leftProperty, c.leftLiteral).isEmptyOrNull());
    case WqlCondition::Kind::Not: {
        const Truth t = Evaluate(*c.a, o);
        // NOT keeps Unknown, so negating a comparison with a null value still leaves the object
        // unselected.
        return t == Truth::Unknown ? t : FromBool(t == Truth::False);
    }
    case WqlCondition::Kind::And: {
        const Truth a = Evaluate(*c.a, o);
        // And stops at the first False without evaluating b; True with Unknown gives Unknown.
        if (a == Truth::False)
            return a;
        const Truth b = Evaluate(*c.b, o);
        if (b == Truth::False)
            return b;
        return (a == Truth::True && b == Truth::True) ? Truth::True : Truth::Unknown;
    }
    case WqlCondition::Kind::Or: {
        const Truth a = Evaluate(*c.a, o);
        // Or stops at the first True; False with Unknown gives Unknown.
        if (a == Truth::True)
            return a;
        const Truth b = Evaluate(*c.b, o);
        if (b == Truth::True)
            return b;
        return (a == Truth::False && b == Truth::False) ? Truth::False : Truth::Unknown;
    }
    }
    return Truth::Unknown;
}

// All property indexes of a class, in case-insensitive alphabetical order of their names.
QList<int> AlphabeticalProperties(const QList<WqlProperty> &props)
{
    QList<int> order(props.size());
    std::iota(order.begin(), order.end(), 0);
    // Names equal apart from case keep a fixed order through the exact comparison, e.g. "Name"
    // before "name" because uppercase letters have lower code points.
    std::stable_sort(order.begin(), order.end(), [&props](int a, int b) {
        const int c = QString::compare(props.at(a).name, props.at(b).name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : props.at(a).name < props.at(b).name;
    });
    return order;
}

// Collects the rows of the objects handed to it, up to the limit, and counts them.
class RowSink
{
public:
    // m_limit is -1 for no limit, otherwise maxRows but at least 1, so maxRows 0 still returns one
    // row.
    RowSink(WqlResult &result, const QList<int> &columns, const WqlRunOptions &options)
        : m_result(result), m_columns(columns), m_options(options),
          m_limit(options.maxRows < 0 ? -1 : std::max(1, options.maxRows))
    {
    }

    // False when the enumeration can stop.
    bool take(const WqlObject &o)
    {
        ++m_matched;
        // Past the limit an object is only counted; its column values are never read, so the class
        // need not compute them.
        if (m_limit < 0 || m_result.rows.size() < m_limit) {
            TVarArray row;
            row.reserve(m_columns.size());
            for (int index : m_columns)
                row << o.value(index);
            m_result.rows << row;
        }
        // Enumeration goes on while counting, with no limit, or while rows are still wanted.
        // Example: maxRows 2 without count returns false on the second take, ending the
        // enumeration.
        return m_options.count || m_limit < 0 || m_result.rows.size() < m_limit;
    }

    void finish()
    {
        // count stays -1 unless counting was asked for.
        if (m_options.count)
            m_result.count = m_matched;
    }

private:
    WqlResult &m_result;
    // Held by reference, so the sink must not outlive the result, columns and options it was built
    // with.
    const QList<int> &m_columns;
    const WqlRunOptions &m_options;
    qsizetype m_limit;
    qint64 m_matched = 0;
};

// Only the error is set; columns and rows stay empty and count stays -1.
WqlResult Failed(const char *text)
{
    WqlResult r;
    r.error = QString::fromLatin1(text);
    return r;
}

WqlResult RunSelect(const WqlClassSet &classes, const WqlQuery &query, const WqlRunOptions &options)
{
    const WqlClass *cls = classes.findClass(query.className);
    if (!cls)
        return Failed(kWqlInvalidClass);
    // The property list is fetched once and used for the index, the column list and the column
    // descriptions, so every index refers to the same list.
    const QList<WqlProperty> props = cls->properties();
    const PropertyIndex index(props);

    QList<int> columns;
    if (query.allProperties) {
        columns = AlphabeticalProperties(props);
    } else {
        // A listed name the class lacks fails the whole query; a repeated name keeps only its
        // first position.
        for (const QString &name : query.properties) {
            const int i = index.find(name);
            if (i < 0)
                return Failed(kWqlInvalidQuery);
            if (!columns.contains(i))
                columns << i;
        }
    }
    // needed starts as the columns and grows with every property the condition reads; it is what
    // enumerate receives.
    QList<int> needed = columns;
    std::unique_ptr<Bound> where;
    if (query.where) {
        where = Bind(*query.where, index, needed);
        if (!where)
            return Failed(kWqlInvalidQuery);
    }

    WqlResult result;
    for (int i : columns)
        result.columns << WqlColumn{props.at(i).name, props.at(i).cimType};
    RowSink sink(result, columns, options);
    cls->enumerate(needed, [&](const WqlObject &o) {
        // Objects for which the condition is False or Unknown are skipped and the enumeration
        // continues.
        if (where && Evaluate(*where, o) != Truth::True)
            return true;
        return sink.take(o);
    });
    sink.finish();
    return result;
}

WqlResult RunAssociators(const WqlClassSet &classes, const WqlQuery &query, const WqlRunOptions &options)
{
    const WqlClass *source = classes.findClass(query.className);
    if (!source)
        return Failed(kWqlInvalidClass);
    const QList<WqlProperty> sourceProps = source->properties();
    // The key property must exist on the source class even when no object will match.
    const int key = PropertyIndex(sourceProps).find(query.keyProperty);
    if (key < 0)
        return Failed(kWqlInvalidQuery);

    const QList<WqlAssociation> all = classes.associations();
    const auto assoc = std::find_if(all.begin(), all.end(), [&query](const WqlAssociation &a) {
        return a.name.compare(query.association, Qt::CaseInsensitive) == 0;
    });
    if (assoc == all.end())
        return Failed(kWqlInvalidClass);

    WqlResult result;
    // fromA is tested first, so an association between a class and itself always runs from A to B.
    const bool fromA = assoc->classA.compare(source->name(), Qt::CaseInsensitive) == 0;
    const bool fromB = assoc->classB.compare(source->name(), Qt::CaseInsensitive) == 0;
    const WqlClass *target = fromA ? classes.findClass(assoc->classB)
                                   : (fromB ? classes.findClass(assoc->classA) : nullptr);
    if (!target)
        return result; // the association does not reach objects of this class
    const QList<WqlProperty> targetProps = target->properties();
    const QList<int> columns = AlphabeticalProperties(targetProps);
    for (int i : columns)
        result.columns << WqlColumn{targetProps.at(i).name, targetProps.at(i).cimType};
    // Every source property is marked needed, since linked receives the whole source object and
    // may read any of them.
    QList<int> sourceNeeded(sourceProps.size());
    std::iota(sourceNeeded.begin(), sourceNeeded.end(), 0);

    RowSink sink(result, columns, options);
    source->enumerate(sourceNeeded, [&](const WqlObject &from) {
        const Variant k = from.value(key);
        // The key value as text is compared with keyValue ignoring case; a null or empty key never
        // matches.
        if (k.isEmptyOrNull() || ToText(k).compare(query.keyValue, Qt::CaseInsensitive) != 0)
            return true;
        target->enumerate(columns, [&](const WqlObject &to) {
            const bool linked = fromA ? assoc->linked(from, to) : assoc->linked(to, from);
            // An unlinked target keeps the inner enumeration going; a linked one goes to the sink,
            // whose limit can end it.
            return !linked || sink.take(to);
        });
        return false; // keys name one object
    });
    sink.finish();
    return result;
}

} // namespace

WqlResult RunWql(const WqlClassSet &classes, const WqlQuery &query, const WqlRunOptions &options)
{
    if (query.kind == WqlQuery::Kind::Associators)
        return RunAssociators(classes, query, options);
    return RunSelect(classes, query, options);
}

WqlResult RunWqlText(const WqlClassSet &classes, const QString &text, const WqlRunOptions &options)
{
    const std::optional<WqlQuery> query = ParseWql(text);
    if (!query)
        return Failed(kWqlInvalidQuery);
    return RunWql(classes, *query, options);
}

bool IsWqlNamespace(const QString &ns)
{
    if (ns.isEmpty())
        return true;
    QString s = ns;
    s.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return s.compare(QLatin1String("root\\cimv2"), Qt::CaseInsensitive) == 0;
}

Variant CimUInt32Counter(quint64 counter)
{
    // Masking keeps the low 32 bits, e.g. 2^32 + 5 gives 5.
    return Variant(quint32(counter & 0xffffffffu));
}
