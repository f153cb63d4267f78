/*
 * Derives a readable CPU name and per-processor details from /proc/cpuinfo text. Named keys are
 * tried first; when none holds a value, the name is built from the implementer and part codes
 * using two lookup tables. ProcessorsFromCpuinfo splits the text into one block per valid
 * "processor" line and applies the same naming to each block, falling back to the name derived
 * from the whole text.
 */
#include "platform/CpuInfo.h"

#include "platform/linux/PseudoFile.h"
#include "platform/linux/TextLines.h"

#include <QHash>
#include <QList>

namespace {

struct TArmName
{
    int Code;
    const char *Name;
};

// Implementer codes with their vendor names; a code not listed is shown in hex.
const TArmName ArmImplementers[] = {
    {0x41, "ARM"}, {0x42, "Broadcom"}, {0x43, "Cavium"}, {0x46, "Fujitsu"}, {0x48, "HiSilicon"},
    {0x4e, "NVIDIA"}, {0x50, "APM"}, {0x51, "Qualcomm"}, {0x61, "Apple"}, {0x6d, "Microsoft"},
    {0xc0, "Ampere"},
};

// Cores of implementer 0x41 (ARM Ltd.).
const TArmName ArmParts[] = {
    {0xd03, "Cortex-A53"}, {0xd04, "Cortex-A35"}, {0xd05, "Cortex-A55"}, {0xd07, "Cortex-A57"},
    {0xd08, "Cortex-A72"}, {0xd09, "Cortex-A73"}, {0xd0a, "Cortex-A75"}, {0xd0b, "Cortex-A76"},
    {0xd0c, "Neoverse-N1"}, {0xd0d, "Cortex-A77"}, {0xd40, "Neoverse-V1"}, {0xd41, "Cortex-A78"},
    {0xd44, "Cortex-X1"}, {0xd46, "Cortex-A510"}, {0xd47, "Cortex-A710"}, {0xd48, "Cortex-X2"},
    {0xd49, "Neoverse-N2"}, {0xd4f, "Neoverse-V2"}, {0xd80, "Cortex-A520"}, {0xd81, "Cortex-A720"},
};

// Linear search; nullptr when the code is not in the table.
template <size_t N>
const char *Lookup(const TArmName (&table)[N], int code)
{
    for (const TArmName &e : table) {
        if (e.Code == code)
            return e.Name;
    }
    return nullptr;
}

} // namespace

QString CpuTypeNameFromCpuinfo(const QByteArray &text)
{
    // The first value of each key: the first processor's block comes first.
    QHash<QByteArray, QByteArray> first;
    for (const QByteArrayView line : TTextLines(text)) {
        QByteArrayView key, value;
        if (SplitKeyValue(line, ':', key, value) && !first.contains(key.toByteArray()))
            first.insert(key.toByteArray(), value.toByteArray());
    }
    // Keys in order of preference; the first non-empty one wins, with runs of whitespace
    // collapsed.
    for (const char *key : {"model name", "Processor", "cpu model", "cpu", "uarch"}) {
        const QByteArray v = first.value(key);
        if (!v.isEmpty())
            return QString::fromUtf8(v).simplified();
    }
    bool okImpl = false, okPart = false;
    // Base 0 accepts the "0x41" form as well as plain decimal.
    const int impl = first.value("CPU implementer").toInt(&okImpl, 0);
    const int part = first.value("CPU part").toInt(&okPart, 0);
    // Without an implementer no name can be built; a missing part only leaves the part off.
    if (!okImpl)
        return QString();
    const char *implName = Lookup(ArmImplementers, impl);
    QString name = implName ? QString::fromLatin1(implName) : QStringLiteral("ARM implementer 0x%1").arg(impl, 2, 16, QLatin1Char('0'));
    if (okPart) {
        // Part names are listed only for implementer 0x41: 0x41 with part 0xd0b gives "ARM
        // Cortex-A76", while 0x51 with 0xd0b gives "Qualcomm part 0xd0b".
        const char *partName = impl == 0x41 ? Lookup(ArmParts, part) : nullptr;
        name += partName ? QLatin1Char(' ') + QString::fromLatin1(partName)
                         : QStringLiteral(" part 0x%1").arg(part, 3, 16, QLatin1Char('0'));
    }
    return name;
}

QString ReadCpuTypeName(const QString &root)
{
    QByteArray text;
    if (!ReadPseudoFile(RootedPath(root, "/proc/cpuinfo"), text, nullptr, 4 << 20))
        return QString();
    return CpuTypeNameFromCpuinfo(text);
}

QList<TProcessorInfo> ProcessorsFromCpuinfo(const QByteArray &text)
{
    const QString whole = CpuTypeNameFromCpuinfo(text);
    QList<TProcessorInfo> out;
    QByteArray block;
    // Fills the last appended processor from the lines gathered since its "processor" line; before
    // the first one it does nothing.
    const auto finish = [&] {
        if (out.isEmpty())
            return;
        TProcessorInfo &p = out.last();
        QHash<QByteArray, QByteArray> first;
        for (const QByteArrayView line : TTextLines(block)) {
            QByteArrayView key, value;
            if (SplitKeyValue(line, ':', key, value) && !first.contains(key.toByteArray()))
                first.insert(key.toByteArray(), value.toByteArray());
        }
        bool ok = false;
        const int id = first.value("physical id").toInt(&ok);
        // -1 when the id is missing, not a number, or negative.
        p.PhysicalId = ok && id >= 0 ? id : -1;
        p.Vendor = QString::fromUtf8(first.value("vendor_id")).simplified();
        p.Family = QString::fromUtf8(first.value("cpu family")).simplified();
        p.Model = QString::fromUtf8(first.value("model")).simplified();
        p.Stepping = QString::fromUtf8(first.value("stepping")).simplified();
        p.Name = CpuTypeNameFromCpuinfo(block);
        if (p.Name.isEmpty())
            p.Name = whole;
    };
    for (const QByteArrayView line : TTextLines(text)) {
        QByteArrayView key, value;
        if (SplitKeyValue(line, ':', key, value) && key == "processor") {
            bool ok = false;
            const int n = value.toByteArray().toInt(&ok);
            // Lines before the first valid processor line are gathered but cleared here unused.
            if (ok && n >= 0) {
                finish();
                block.clear();
                out.append(TProcessorInfo());
                out.last().Processor = n;
            }
        }
        // The processor line is appended after the clear, so it belongs to its own block.
        block.append(line.data(), line.size());
        block.append('\n');
    }
    finish();
    return out;
}

QList<TProcessorInfo> ReadProcessorInfo(const QString &root, QString *error)
{
    QByteArray text;
    QString why;
    const QString path = RootedPath(root, "/proc/cpuinfo");
    if (!ReadPseudoFile(path, text, &why, 4 << 20)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(path, why);
        // On failure the list is empty, as it is for text without processor lines.
        return {};
    }
    return ProcessorsFromCpuinfo(text);
}
