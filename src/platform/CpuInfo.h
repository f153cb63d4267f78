#pragma once

#include <QString>

// The name of the first processor, from `root`/proc/cpuinfo: "model name" (x86 and newer
// ARM kernels), else "Processor" (older 32-bit ARM kernels), "cpu model" (MIPS), "cpu"
// (PowerPC), "uarch" (RISC-V), else the ARM implementer and part numbers spelled out.
// Empty when none of them is present or the file cannot be read.
QString ReadCpuTypeName(const QString &root = QStringLiteral("/"));

// The same from the file's text.
QString CpuTypeNameFromCpuinfo(const QByteArray &text);
