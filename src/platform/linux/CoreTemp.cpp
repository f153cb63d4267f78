/*
 * Reads CPU temperatures two ways: from a named POSIX shared-memory block of fixed layout, and
 * from the hwmon folders under sysfs. ReadCoreTempBlock only copies the block into a byte array;
 * EvaluateCoreTempBlock decodes that copy, so the two steps can run at different times.
 * ReadCpuHwmonChips gathers the sensors of the coretemp, k10temp and zenpower drivers, and
 * HighestCoreTemperature picks the hottest core reading among them.
 */
#include "platform/CoreTemp.h"

#include "platform/linux/PseudoFile.h"

#include "core/SystemError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Byte offsets into the block; the numbers at them are four-byte little-endian values.
constexpr qsizetype OffsetTjMax = 1024;
constexpr qsizetype OffsetCoreCount = 1536;
constexpr qsizetype OffsetCpuCount = 1540;
constexpr qsizetype OffsetTemperature = 1544;
constexpr qsizetype OffsetCpuName = 2584;
constexpr qsizetype CpuNameLength = 100;
constexpr qsizetype OffsetFahrenheit = 2684;
constexpr qsizetype OffsetDelta = 2685;

// Built byte by byte, so the offset needs no alignment and the value reads as little-endian on any
// host; the caller keeps offset+4 within b.
quint32 U32At(const QByteArray &b, qsizetype offset)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData() + offset);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

float F32At(const QByteArray &b, qsizetype offset)
{
    const quint32 bits = U32At(b, offset);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Sets the message when one is wanted and always returns false, so a failure returns in one line.
bool Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// The files hold thousandths of a degree: "45500" gives 45.5; an unreadable or non-numeric first
// line gives nothing.
std::optional<double> MilliDegrees(const QString &path)
{
    const std::optional<QString> line = ReadFirstLine(path);
    if (!line)
        return std::nullopt;
    bool ok = false;
    const qint64 v = line->toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return double(v) / 1000.0;
}

} // namespace

bool ReadCoreTempBlock(const QString &name, QByteArray &block, bool *exists, QString *error)
{
    // Outputs are reset first, so every failing path leaves exists false and block empty.
    if (exists)
        *exists = false;
    block.clear();
    // Names without a leading slash get one, as shm_open expects.
    const QByteArray encoded = QFile::encodeName(name.startsWith(QLatin1Char('/')) ? name : QLatin1Char('/') + name);
    // O_NONBLOCK: something other than a block planted under the name must not hang us.
    const int fd = ::shm_open(encoded.constData(), O_RDONLY | O_NONBLOCK, 0);
    // A missing block returns false with exists still false, which lets callers tell absence from
    // a bad block.
    if (fd < 0)
        return Fail(error, QStringLiteral("No block %1: %2").arg(name, SystemErrorMessage(errno)));
    if (exists)
        *exists = true;
    struct stat st;
    bool ok = false;
    if (::fstat(fd, &st) != 0) {
        Fail(error, QStringLiteral("Block %1: %2").arg(name, SystemErrorMessage(errno)));
    } else if (!S_ISREG(st.st_mode)) {
        Fail(error, QStringLiteral("Block %1 is not a shared-memory block").arg(name));
    } else if (st.st_size < CoreTempBlockSize) {
        Fail(error, QStringLiteral("Block %1 holds %2 bytes, %3 expected").arg(name).arg(qint64(st.st_size)).arg(CoreTempBlockSize));
    } else {
        block = QByteArray(CoreTempBlockSize, '\0');
        qsizetype got = 0;
        while (got < CoreTempBlockSize) {
            // A zero read before the expected size means the block shrank; EINTR retries the same
            // offset.
            const ssize_t n = ::pread(fd, block.data() + got, size_t(CoreTempBlockSize - got), off_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        if (got == CoreTempBlockSize)
            ok = true;
        else
            Fail(error, QStringLiteral("Block %1 shrank while it was read").arg(name));
    }
    ::close(fd);
    if (!ok)
        block.clear();
    return ok;
}

bool EvaluateCoreTempBlock(const QByteArray &block, TCoreTempReading &out, QString *error)
{
    // out is reset, so a failed evaluation leaves no stale values.
    out = TCoreTempReading();
    if (block.size() < CoreTempBlockSize)
        return Fail(error, QStringLiteral("Temperature block too short (%1 bytes)").arg(block.size()));
    out.Fahrenheit = block[OffsetFahrenheit] != 0;
    // With the delta flag, the stored values are distances below TjMax, so each reading becomes
    // TjMax minus the value: TjMax 100 and 35 stored give 65.
    const bool delta = block[OffsetDelta] != 0;
    const char *name = block.constData() + OffsetCpuName;
    // The name spans at most 100 bytes and needs no NUL within them.
    out.CpuName = QString::fromLatin1(name, qsizetype(::strnlen(name, CpuNameLength)));
    out.CoresPerPackage = U32At(block, OffsetCoreCount);
    out.Packages = U32At(block, OffsetCpuCount);
    if (out.CoresPerPackage == 0 || out.Packages == 0)
        return Fail(error, QStringLiteral("Temperature block has %1 packages of %2 cores").arg(out.Packages).arg(out.CoresPerPackage));
    // Every index the loop would touch must lie inside its array; the largest is the last.
    const quint64 cells = quint64(out.Packages) * quint64(out.CoresPerPackage);
    // With delta, the TjMax slot count is the limit; e.g. 2 packages of 4 cores give 8 cells,
    // indexes 0 to 7.
    const quint64 limit = delta ? CoreTempTjMaxSlots : CoreTempTemperatureSlots;
    if (cells > limit)
        return Fail(error, QStringLiteral("Temperature block index %1 out of range (limit %2)").arg(cells - 1).arg(limit));
    // highest starts at 0, so negative and non-finite readings never win, and a block holding only
    // such values reports 0.
    float highest = 0;
    for (quint64 c = 0; c < cells; ++c) {
        float t = F32At(block, OffsetTemperature + qsizetype(c) * 4);
        if (delta)
            t = float(U32At(block, OffsetTjMax + qsizetype(c) * 4)) - t; // TjMax: whole degrees
        if (std::isfinite(t) && t > highest)
            highest = t;
    }
    out.Temperature = highest;
    return true;
}

QList<THwmonChip> ReadCpuHwmonChips(const QString &root)
{
    QList<THwmonChip> chips;
    const QString base = RootedPath(root, "/sys/class/hwmon");
    QDir dir(base);
    const QStringList entries = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &entry : entries) {
        const QString folder = base + QLatin1Char('/') + entry + QLatin1Char('/');
        const QString name = ReadFirstLine(folder + QStringLiteral("name")).value_or(QString());
        // Only the coretemp, k10temp and zenpower drivers are kept.
        if (name != QLatin1String("coretemp") && name != QLatin1String("k10temp") && name != QLatin1String("zenpower"))
            continue;
        THwmonChip chip;
        chip.Name = name;
        QStringList inputs = QDir(folder).entryList({QStringLiteral("temp*_input")}, QDir::Files | QDir::System);
        // temp2 before temp10.
        std::sort(inputs.begin(), inputs.end(), [](const QString &a, const QString &b) {
            // mid(4) drops "temp" and section keeps the digits before the first underscore, so
            // "temp10_input" sorts as 10.
            return a.mid(4).section(QLatin1Char('_'), 0, 0).toInt() < b.mid(4).section(QLatin1Char('_'), 0, 0).toInt();
        });
        for (const QString &input : inputs) {
            const QString stem = folder + input.left(input.size() - 6); // without "_input"
            const std::optional<double> value = MilliDegrees(folder + input);
            // A sensor whose input cannot be read is dropped; a missing label stays empty and a
            // missing critical value becomes 0.
            if (!value)
                continue;
            THwmonSensor s;
            s.Input = *value;
            s.Label = ReadFirstLine(stem + QStringLiteral("_label")).value_or(QString());
            s.Critical = MilliDegrees(stem + QStringLiteral("_crit")).value_or(0.0);
            chip.Sensors.append(s);
        }
        // A chip without a readable sensor is left out.
        if (!chip.Sensors.isEmpty())
            chips.append(chip);
    }
    return chips;
}

// Within a chip, when any label names a core (Core…, Tccd…, Tdie), only those sensors count, so
// e.g. a package sensor is skipped; otherwise all of them count. Returns false and sets out to 0
// when no finite reading exists.
bool HighestCoreTemperature(const QList<THwmonChip> &chips, double &out)
{
    bool any = false;
    out = 0;
    for (const THwmonChip &chip : chips) {
        auto isCore = [](const QString &label) {
            return label.startsWith(QLatin1String("Core")) || label.startsWith(QLatin1String("Tccd")) || label == QLatin1String("Tdie");
        };
        bool hasCore = false;
        for (const THwmonSensor &s : chip.Sensors)
            hasCore = hasCore || isCore(s.Label);
        for (const THwmonSensor &s : chip.Sensors) {
            if (hasCore && !isCore(s.Label))
                continue;
            if (!std::isfinite(s.Input))
                continue;
            // The first finite value is taken even when negative, unlike the block path, which
            // starts from 0.
            if (!any || s.Input > out)
                out = s.Input;
            any = true;
        }
    }
    return any;
}
