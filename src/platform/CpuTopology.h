#pragma once

#include <QList>
#include <QString>

// Processor topology of sysfs: online logical processors, physical cores and packages.
struct TCpuTopology
{
    QList<int> Online;      // logical processor numbers, ascending
    int Packages = 0;       // distinct physical_package_id values of the online processors
    int Cores = 0;          // distinct (package, core_id) pairs
    int CoresPerPackage = 0; // Cores / Packages, rounded up
};

class TCpuTopologyReader
{
public:
    explicit TCpuTopologyReader(const QString &root = QStringLiteral("/"));
    // False, with the reason in *error, when the online list cannot be read. A processor
    // without topology files counts as its own core in package 0.
    bool Read(TCpuTopology &out, QString *error = nullptr) const;

private:
    QString m_root;
};

// The processor numbers of a kernel CPU list such as "0-3,8"; empty when it does not parse.
QList<int> ParseCpuList(const QByteArray &list);
