/*
 * Tests WmiQueryVal, which runs one query against a class set and returns, for a list of property
 * names, the values of the first object the query matches. A single class of two objects is
 * wrapped in TOneClassSet. Texts turns the returned values into strings so that each case compares
 * two lists, and a log capture per case checks which error, if any, is logged under WmiQueryVal at
 * error level.
 */
#include "OneClassSet.h"
#include "engine/EngineTestSupport.h"
#include "providers/WmiItem.h"

#include <gtest/gtest.h>

namespace {

// Two objects with a property of each kind the reading tells apart.
class GaugeClass : public WqlClass
{
public:
    QString name() const override { return QStringLiteral("Gauge"); }
    // The properties cover integers of several widths and signs next to text, real and boolean
    // ones; the rows below follow this order by index.
    QList<WqlProperty> properties() const override
    {
        return {{QStringLiteral("Name"), CimType::String},     {QStringLiteral("Counter"), CimType::UInt32},
                {QStringLiteral("Small"), CimType::SInt16},    {QStringLiteral("Byte"), CimType::UInt8},
                {QStringLiteral("Signed64"), CimType::SInt64}, {QStringLiteral("Big"), CimType::UInt64},
                {QStringLiteral("Ratio"), CimType::Real64},    {QStringLiteral("On"), CimType::Boolean}};
    }
    void enumerate(const QList<int> &, const WqlVisit &visit) const override
    {
        const TDataArray rows = {
            {Variant("a"), Variant(quint32(4294967295u)), Variant(qint16(-5)), Variant(quint8(200)), Variant(qint64(-9000000000)),
             Variant(quint64(5)), Variant(0.5), Variant(true)},
            {Variant("b"), Variant::null(), Variant(qint16(7)), Variant(quint8(1)), Variant(qint64(1)), Variant(quint64(6)),
             Variant(1.5), Variant(false)},
        };
        for (const TVarArray &row : rows) {
            const Object o(row);
            if (!visit(o))
                break;
        }
    }

private:
    class Object : public WqlObject
    {
    public:
        explicit Object(const TVarArray &row) : m_row(row) {}
        Variant value(int property) const override { return m_row.at(property); }

    private:
        const TVarArray &m_row;
    };
};

// Empty and null are kept apart: a name that is given no value yields an empty entry, while a
// property whose value is null stays "<null>".
QStringList Texts(const TVarArray &values)
{
    QStringList out;
    for (const Variant &v : values)
        out << (v.isEmpty() ? QStringLiteral("<empty>") : v.isNull() ? QStringLiteral("<null>") : v.toString(QLocale::c()));
    return out;
}

} // namespace

TEST(WmiQueryVal, IntegerPropertiesOfTheFirstObjectByName)
{
    const TOneClassSet classes(std::make_shared<GaugeClass>());
    struct Case
    {
        const char *ns;
        const char *query;
        QStringList names;
        QStringList values;
        const char *logged; // under WmiQueryVal at error level; empty: nothing
    } cases[] = {
        // Names in any case; texts, reals, booleans and uint64 are never given.
        {"root\\cimv2", "select * from Gauge", {"COUNTER", "small", "Byte", "signed64", "Name", "Big", "Ratio", "On", "Missing"},
         {"4294967295", "-5", "200", "-9000000000", "<empty>", "<empty>", "<empty>", "<empty>", "<empty>"}, ""},
        // A property fills the first name it matches only.
        {"", "select Counter from Gauge", {"Small", "counter", "Counter"}, {"<empty>", "4294967295", "<empty>"}, ""},
        {"ROOT/CIMV2", "select * from Gauge where Name = 'b'", {"Counter", "Small"}, {"<null>", "7"}, ""},
        {"", "select * from Gauge where Name = 'z'", {"Counter"}, {"<empty>"}, ""},
        {"root\\default", "select * from Gauge", {"Counter"}, {"<empty>"}, "WmiConnect failed. Namespace: root\\default"},
        {"", "select from Gauge", {"Counter", "Small"}, {"<empty>", "<empty>"}, "Invalid query"},
        {"", "select * from Nothing", {"Counter"}, {"<empty>"}, "Invalid class"},
        {"", "select * from Gauge", {}, {}, ""},
    };
    // The result always has one entry per name, in the order of the names. In the second case,
    // "Small" is not selected and stays empty, "counter" matches Counter ignoring case and takes
    // 4294967295, and the second "Counter" stays empty because a property fills only the first
    // name it matches.
    for (const Case &c : cases) {
        TLogCapture log;
        const TVarArray values = WmiQueryVal(classes, QString::fromLatin1(c.ns), QString::fromLatin1(c.query), c.names);
        // A query that matches nothing, such as Name = 'z', gives empty entries and logs no error.
        EXPECT_EQ(Texts(values), c.values) << c.ns << " " << c.query;
        QString errorLine;
        // The last error line tagged WmiQueryVal is kept; it stays empty when nothing was logged
        // at error level.
        for (const QString &line : log.Text().split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("[WmiQueryVal]")) && line.contains(QStringLiteral("ERROR")))
                errorLine = line;
        }
        if (*c.logged) {
            EXPECT_TRUE(errorLine.contains(QString::fromLatin1(c.logged))) << errorLine.toStdString();
        } else {
            EXPECT_TRUE(errorLine.isEmpty()) << errorLine.toStdString();
        }
    }
}
