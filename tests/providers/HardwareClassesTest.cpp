#include "platform/CpuTopology.h"
#include "platform/FixtureTrees.h"
#include "platform/Identity.h"
#include "platform/OsRelease.h"
#include "providers/LinuxClassParts.h"
#include "providers/LinuxClasses.h"
#include "support/TestSupport.h"

#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A class set of one class, as a query sees it.
class OneClass : public WqlClassSet
{
public:
    explicit OneClass(std::shared_ptr<const WqlClass> c) : m_class(std::move(c)) {}
    const WqlClass *findClass(const QString &name) const override
    {
        return m_class->name().compare(name, Qt::CaseInsensitive) == 0 ? m_class.get() : nullptr;
    }
    QList<WqlAssociation> associations() const override { return {}; }

private:
    std::shared_ptr<const WqlClass> m_class;
};

// The cells of column `name` of a result, as text ("<null>" for a null value).
QStringList Cells(const WqlResult &r, const QString &name)
{
    int col = -1;
    for (int i = 0; i < r.columns.size(); ++i) {
        if (r.columns.at(i).name == name)
            col = i;
    }
    if (col < 0)
        return {QStringLiteral("<no column %1>").arg(name)};
    QStringList out;
    for (const TVarArray &row : r.rows)
        out << (row.at(col).isNull() ? QStringLiteral("<null>") : row.at(col).toString());
    return out;
}

// Each property of one query over one tree, against the cells expected.
struct PropertyCase
{
    const char *property;
    QStringList cells;
};

void ExpectProperties(const WqlClassSet &classes, const QString &cls, const QList<PropertyCase> &cases)
{
    const WqlResult r = RunWqlText(classes, QStringLiteral("select * from ") + cls);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    for (const PropertyCase &c : cases)
        EXPECT_EQ(Cells(r, QString::fromLatin1(c.property)), c.cells) << cls.toStdString() << "." << c.property;
}

const QString kNull = QStringLiteral("<null>");

TEST(ComputerSystemClass, FactsOfTheTree)
{
    const OneClass classes(MakeComputerSystemClass(FixtureTree("hw-server"), [] { return QStringLiteral("alice"); }));
    const THostNames names = HostNamesFrom(QSysInfo::machineHostName(), QString());
    const QString machine = RunningKernel().Machine;
    ExpectProperties(classes, "Win32_ComputerSystem", {
        {"Name", {names.NetBios}},
        {"Caption", {names.NetBios}},
        {"DNSHostName", {names.DnsHost}},
        {"Manufacturer", {"Dell Inc."}},
        {"Model", {"PowerEdge R740"}},
        {"SystemFamily", {"PowerEdge"}},
        {"SystemSKUNumber", {"SKU=NotProvided;ModelName=PowerEdge R740"}},
        {"NumberOfProcessors", {"2"}},
        {"NumberOfLogicalProcessors", {"8"}},
        {"TotalPhysicalMemory", {QString::number(16384000ULL * 1024)}},
        {"UserName", {"alice"}},
        {"SystemType", {machine == "x86_64" ? "x64-based PC" : machine == "aarch64" ? "ARM64-based PC" : kNull}},
        {"PrimaryOwnerName", {kNull}},
        {"Workgroup", {kNull}},
    });
}

TEST(ComputerSystemClass, MissingFactsAreNull)
{
    QTemporaryDir empty;
    const OneClass classes(MakeComputerSystemClass(empty.path(), [] { return QString(); }));
    ExpectProperties(classes, "Win32_ComputerSystem", {
        {"Manufacturer", {kNull}},
        {"Model", {kNull}},
        {"NumberOfProcessors", {kNull}},
        {"NumberOfLogicalProcessors", {kNull}},
        {"TotalPhysicalMemory", {kNull}},
        {"UserName", {kNull}},
    });

    // DMI files that hold only blanks or that cannot be read give null too; the rest stays.
    TFixtureCopy tree("hw-server");
    tree.Write("sys/class/dmi/id/sys_vendor", " \n");
    tree.remove("sys/class/dmi/id/product_name");
    tree.Write("proc/meminfo", "garbage\n");
    const OneClass odd(MakeComputerSystemClass(tree.root(), {}));
    ExpectProperties(odd, "Win32_ComputerSystem", {
        {"Manufacturer", {kNull}},
        {"Model", {kNull}},
        {"SystemFamily", {"PowerEdge"}},
        {"TotalPhysicalMemory", {kNull}},
        {"UserName", {kNull}},
    });
}

TEST(ComputerSystemClass, TheRunningSystem)
{
    TCpuTopology topology;
    ASSERT_TRUE(TCpuTopologyReader().Read(topology));
    const WqlResult r = RunWqlText(LinuxClasses(), QStringLiteral(
        "select NumberOfLogicalProcessors, UserName from Win32_ComputerSystem"));
    ASSERT_TRUE(r.error.isEmpty());
    EXPECT_EQ(Cells(r, "NumberOfLogicalProcessors"), QStringList{QString::number(topology.Online.size())});
    const QString user = SessionUserName();
    EXPECT_EQ(Cells(r, "UserName"), QStringList{user.isEmpty() ? kNull : user});
}

} // namespace
