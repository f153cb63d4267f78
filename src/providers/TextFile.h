#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The text files the file items read. A file is opened O_RDONLY | O_CLOEXEC | O_NONBLOCK |
// O_NOCTTY and read only when it is a regular file, so a FIFO, device or socket planted where
// a file is expected gives an error instead of blocking. Text is UTF-8 (a byte-order mark is
// skipped), split into lines at CR LF, LF or CR; a line end at the very end makes no empty
// last line. No read takes more than TextFileLimit bytes: a larger file gives an error.

constexpr qint64 TextFileLimit = qint64(32) << 20;

// What is at a path, following symbolic links.
enum class TPathKind { Missing, File, Folder, Other, Error };
struct TPathState
{
    TPathKind Kind = TPathKind::Missing;
    QString Error; // with Kind Error: the system's text ("Too many levels of symbolic links")
};
TPathState PathState(const QString &path);

// The lines of UTF-8 bytes.
QStringList SplitTextLines(const QByteArray &bytes);

class TTextFile
{
public:
    TTextFile() = default;
    ~TTextFile();
    TTextFile(const TTextFile &) = delete;
    TTextFile &operator=(const TTextFile &) = delete;

    // False with Error() when the file cannot be opened or is not a regular file.
    bool Open(const QString &path);
    // Every line.
    bool ReadAll(QStringList &lines);
    // The first `count` lines (fewer when the file has fewer), reading from the start only as
    // far as they reach.
    bool ReadHead(int count, QStringList &lines);
    // The last `count` lines in file order, reading backwards from the end only as far as they
    // reach.
    bool ReadTail(int count, QStringList &lines);
    QString Error() const { return m_error; }

private:
    bool Fail(const QString &text);
    bool TooLarge();

    int m_fd = -1;
    qint64 m_size = 0;
    QString m_path;
    QString m_error;
};
