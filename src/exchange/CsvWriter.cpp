#include "exchange/CsvWriter.h"

#include "core/ConfigurationFiles.h"
#include "core/Logging.h"
#include "core/SystemError.h"
#include "exchange/CsvTail.h"

#include <QFile>
#include <QHash>
#include <QPair>
#include <QStringEncoder>

#include <cerrno>
#include <mutex>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
void WriteWhole(int fd, const QByteArray &bytes)
{
    // O_APPEND writes of a regular file land in one piece; a short write is an error.
    for (;;) {
        const ssize_t n = ::write(fd, bytes.constData(), size_t(bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n != ssize_t(bytes.size()))
            throw std::runtime_error(("cannot write: " + (n < 0 ? SystemErrorMessage() : QStringLiteral("short write")))
                                         .toStdString());
        return;
    }
}

// Where each file this process appended to ended after its last append: a record boundary,
// from which the next check of the file's end reads on. Files are told apart by device and
// inode, so a file replaced under the same name is read from its start.
class TKnownEnds
{
public:
    std::mutex lock; // held for a whole WriteCsv, so threads never cut each other's lines
    QHash<QPair<quint64, quint64>, qint64> ends;
};

TKnownEnds &KnownEnds()
{
    static TKnownEnds known;
    return known;
}

struct TFd
{
    int fd = -1;
    ~TFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

QByteArray CsvLine(const QStringList &fields)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            line += QLatin1Char(',');
        QString f = fields.at(i);
        f.replace(QLatin1Char('"'), QLatin1String("\"\""));
        line += QLatin1Char('"') + f + QLatin1Char('"');
    }
    line += QLatin1String("\r\n");
    QStringEncoder enc(QStringEncoder::System);
    return enc.encode(line);
}

bool WriteCsv(const QString &fileName, const TItemData &data, bool displayMode)
{
    const QString method = QStringLiteral("WriteCsv");
    if (fileName.isEmpty())
        return true;
    WriteLog(method, fileName, logDebug);
    if (RefuseConfigurationTarget(method, fileName))
        return false;
    try {
        const QByteArray native = QFile::encodeName(fileName);
        TKnownEnds &known = KnownEnds();
        std::lock_guard<std::mutex> guard(known.lock);
        TFd f;
        // Never waiting: a pipe without a reader is an error, not a hang.
        const int flags = O_APPEND | O_CLOEXEC | O_NONBLOCK;
        f.fd = ::open(native.constData(), O_RDWR | O_CREAT | flags, 0644);
        const bool readable = f.fd >= 0;
        if (!readable && errno == EACCES)
            f.fd = ::open(native.constData(), O_WRONLY | flags); // a file we may only write to
        if (f.fd < 0)
            throw std::runtime_error(("cannot open: " + SystemErrorMessage()).toStdString());
        struct stat st {};
        if (::fstat(f.fd, &st) != 0)
            throw std::runtime_error(("cannot open: " + SystemErrorMessage()).toStdString());
        const QPair<quint64, quint64> id(quint64(st.st_dev), quint64(st.st_ino));
        // A crash in the middle of a write leaves a line without its end; the next line must not
        // be glued onto it. Only a regular file we may read can be checked; a device or a pipe
        // takes lines as they come.
        const bool regular = S_ISREG(st.st_mode);
        qint64 size = st.st_size;
        QString note;
        if (regular && readable && !MendCsvTail(f.fd, known.ends.value(id, 0), size, note))
            throw std::runtime_error(("cannot check the end of the file: " + SystemErrorMessage()).toStdString());
        if (!note.isEmpty())
            WriteLog(method, fileName + QStringLiteral(": ") + note, logWarn);
        // A new file, or one left empty, starts with the header.
        if (regular && size == 0)
            WriteWhole(f.fd, CsvLine(QStringList{QStringLiteral("Time Collected")} + data.Titles));
        const QString time = Variant::fromDateTime(data.CollectedTime).toString();
        if (displayMode) {
            for (const QString &r : data.Results)
                WriteWhole(f.fd, CsvLine({time, r}));
        } else {
            for (const TVarArray &row : data.RawValues) {
                QStringList fields{time};
                for (const Variant &v : row)
                    fields << v.toString();
                WriteWhole(f.fd, CsvLine(fields));
            }
        }
        if (regular && ::fstat(f.fd, &st) == 0) {
            if (known.ends.size() >= 4096) // a data dump writes a new file every time
                known.ends.clear();
            known.ends.insert(id, qint64(st.st_size));
        }
        return true;
    } catch (const std::exception &e) {
        WriteLog(method, fileName, e, logError);
        return false;
    }
}
