// The WQL query reader and engine. The input is one query, run over a small class set of
// three objects; the LIKE matcher also gets the input as a pattern against a fixed text.

#include "FuzzSupport.h"

#include "providers/WqlEngine.h"
#include "providers/WqlQuery.h"

namespace {

// A class with six typed properties whose three objects hold edge values: the largest uint64 minus
// n, non-positive int32s, and, for the third object, nulls in every property but Name. This way
// the engine's comparisons and conversions meet overflow and null.
class FuzzClass : public WqlClass
{
public:
    QString name() const override { return QStringLiteral("Test_Item"); }
    QList<WqlProperty> properties() const override
    {
        return {{QStringLiteral("Name"), CimType::String},   {QStringLiteral("Size"), CimType::UInt64},
                {QStringLiteral("Delta"), CimType::SInt32},  {QStringLiteral("Rate"), CimType::Real64},
                {QStringLiteral("On"), CimType::Boolean},    {QStringLiteral("Id"), CimType::UInt32}};
    }
    // Checks that each property index the engine asks for is one of the six, then visits objects
    // 0, 1 and 2 in order, stopping as soon as visit returns false.
    void enumerate(const QList<int> &needed, const WqlVisit &visit) const override
    {
        for (const int i : needed)
            FuzzCheck(i >= 0 && i < 6, "a needed property outside the class");
        for (int n = 0; n < 3; ++n) {
            const Object o(n);
            if (!visit(o))
                return;
        }
    }

private:
    class Object : public WqlObject
    {
    public:
        explicit Object(int n) : m_n(n) {}
        Variant value(int property) const override
        {
            FuzzCheck(property >= 0 && property < 6, "a property outside the class");
            // Object 2 answers null for every index but 0, so its Name stays readable while every
            // other column is null.
            if (m_n == 2 && property > 0)
                return Variant::null();
            switch (property) {
            case 0: return QStringLiteral("item%1").arg(m_n);
            // For n = 0 this is 18446744073709551615, the largest quint64; n = 1 gives one less.
            case 1: return Variant(quint64(18446744073709551615ULL - quint64(m_n)));
            case 2: return Variant(qint32(-m_n));
            case 3: return Variant(m_n * 0.5);
            case 4: return Variant(m_n == 0);
            default: return Variant(quint32(m_n));
            }
        }

    private:
        int m_n;
    };
};

class FuzzClasses : public WqlClassSet
{
public:
    const WqlClass *findClass(const QString &name) const override
    {
        return name.compare(m_item.name(), Qt::CaseInsensitive) == 0 ? &m_item : nullptr;
    }
    QList<WqlAssociation> associations() const override
    {
        // One association from the class to itself, relating a pair when the first object's Id
        // (index 5) is at most the second's; with Ids 0 and 1, object 0 relates to both and object
        // 1 only to itself.
        return {{QStringLiteral("Test_ItemToItem"), m_item.name(), m_item.name(),
                 [](const WqlObject &a, const WqlObject &b) { return a.value(5).toUInt64() <= b.value(5).toUInt64(); }}};
    }

private:
    FuzzClass m_item;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(FuzzBytes(data, size));
    // Built on the first call and kept for every later run; enumerate and value are const, so
    // queries change nothing in it.
    static const FuzzClasses classes;

    QString error;
    const std::optional<WqlQuery> query = ParseWql(text, &error);
    // Parsing must give either a query or an error text, never both and never neither.
    FuzzCheck(query.has_value() == error.isEmpty(), "a query both read and refused");
    // Three limits are tried: -1, 0 with the second option set, and 2; only the limit 2 is checked
    // against the row count.
    for (const int maxRows : {-1, 0, 2}) {
        const WqlResult r = RunWqlText(classes, text, {maxRows, maxRows == 0});
        // A run may return at most the three objects, no rows alongside an error, and no row whose
        // width differs from the column list.
        FuzzCheck(r.rows.size() <= 3, "more rows than objects");
        FuzzCheck(r.error.isEmpty() || r.rows.isEmpty(), "rows with an error");
        for (const TVarArray &row : r.rows)
            FuzzCheck(row.size() == r.columns.size(), "a row that does not fit the columns");
        if (maxRows == 2)
            FuzzCheck(r.rows.size() <= 2, "maxrows not kept");
    }
    // The matcher is also called with this fixed text and the input; its result is ignored, so
    // only that it returns counts.
    WqlLike(QStringLiteral("item0 [x]_%"), text);
    return 0;
}
