#include "exchange/CsvWriter.h"

#include "core/ConfigurationFiles.h"
#include "core/Logging.h"
#include "core/SystemError.h"

#include <QFile>
#include <QStringEncoder>

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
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
        TFd f;
        f.fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        const bool created = f.fd >= 0;
        if (!created && errno == EEXIST)
            f.fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (f.fd < 0)
            throw std::runtime_error(("cannot open: " + SystemErrorMessage()).toStdString());
        if (created)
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
        return true;
    } catch (const std::exception &e) {
        WriteLog(method, fileName, e, logError);
        return false;
    }
}
