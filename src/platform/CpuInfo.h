#pragma once

#include <QList>
#include <QString>

// The name of the first processor, from `root`/proc/cpuinfo: "model name" (x86 and newer
// ARM kernels), else "Processor" (older 32-bit ARM kernels), "cpu model" (MIPS), "cpu"
// (PowerPC), "uarch" (RISC-V), else the ARM implementer and part numbers spelled out.
// Empty when none of them is present or the file cannot be read.
QString ReadCpuTypeName(const QString &root = QStringLiteral("/"));

// The same from the file's text.
QString CpuTypeNameFromCpuinfo(const QByteArray &text);

// One processor's block of /proc/cpuinfo (from its "processor" line to the next).
struct TProcessorInfo
{
    int Processor = -1;  // "processor"
    int PhysicalId = -1; // "physical id" (x86); -1 when absent
    QString Name;        // as ReadCpuTypeName, from the block, else from the whole file
    QString Vendor;      // "vendor_id" (x86)
    QString Family;      // "cpu family" (x86)
    QString Model;       // "model" (x86)
    QString Stepping;    // "stepping" (x86)
};

// The processor blocks of the file's text, in file order.
QList<TProcessorInfo> ProcessorsFromCpuinfo(const QByteArray &text);

// The same from `root`/proc/cpuinfo; empty, with the reason in *error, when it cannot be read.
QList<TProcessorInfo> ReadProcessorInfo(const QString &root = QStringLiteral("/"), QString *error = nullptr);
