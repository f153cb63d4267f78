/*
 * Parses /proc/vmstat text into paging counters. TPagingReader reads that file under a chosen root
 * and hands its text to ParseVmstat. Read returns false with a message when the file cannot be
 * read or lacks pgfault or pgmajfault.
 */
#include "platform/PagingCounters.h"

#include "platform/linux/PseudoFile.h"
#include "platform/linux/TextLines.h"

#include <QFile>

bool ParseVmstat(const char *data, qsizetype size, TPagingCounters &out)
{
    // Cleared first, so a false return leaves no values from an earlier call.
    out = TPagingCounters();
    quint64 fault = 0, major = 0, swapOut = 0;
    bool haveFault = false, haveMajor = false;
    QByteArrayView key, value;
    for (const QByteArrayView line : TTextLines(QByteArrayView(data, size))) {
        if (!SplitKeyValue(line, ' ', key, value))
            continue;
        // Only these three keys are kept. Any other line, or one whose value LeadingNumber
        // rejects, is skipped.
        quint64 *counter = key == "pgfault" ? &fault : key == "pgmajfault" ? &major : key == "pswpout" ? &swapOut : nullptr;
        if (!counter || !LeadingNumber(value, *counter))
            continue;
        haveFault = haveFault || counter == &fault;
        haveMajor = haveMajor || counter == &major;
    }
    // pswpout is optional and stays 0 when absent; the two fault counters are required.
    if (!haveFault || !haveMajor)
        return false;
    out.PageFaults = quint32(fault);
    out.PagesInput = quint32(major);
    out.PagesOutput = quint32(swapOut);
    // Pages is major faults plus pages swapped out: pgmajfault 120 and pswpout 30 give 150.
    out.Pages = quint32(major + swapOut);
    return true;
}

TPagingReader::TPagingReader(const QString &root) : m_path(QFile::encodeName(RootedPath(root, "/proc/vmstat"))) {}

bool TPagingReader::Read(TPagingCounters &out, QString *error) const
{
    QByteArray data;
    QString why;
    if (!ReadPseudoFile(m_path.constData(), data, &why, 1 << 18)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(QFile::decodeName(m_path), why);
        return false;
    }
    if (!ParseVmstat(data.constData(), data.size(), out)) {
        if (error)
            *error = QStringLiteral("%1 lacks pgfault or pgmajfault").arg(QFile::decodeName(m_path));
        return false;
    }
    return true;
}
