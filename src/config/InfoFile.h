#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

// Raised by ReadSectionValues for a section of more than MaxSectionEntries entries.
class TSectionTooLarge : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reader of the INI-style configuration text. The whole text is kept in memory and split into
// lines once; every query is a linear scan with fixed matching rules:
// - a section header is a line "[name]" with nothing around it (letter case ignored for keys);
// - a key matches a line that begins with "key=" exactly (no trimming, letter case ignored);
// - only the first section of a name and the first line of a key count.
// The file form normalises line ends to CR LF and expands "include=" directives (bounded, and
// stopped when the program is ending); the
// resource form takes the bytes as they are and splits only at CR LF.
class TInfoFile
{
public:
    static constexpr int MaxSectionEntries = 1000;
    static constexpr int MaxIncludeDepth = 16;
    // What one file form may read through include=: at most this many included files opened
    // and this many bytes read (the file itself counted). Where a limit is reached, that and
    // every later include= is left out, logged once with its file and line.
    static constexpr int MaxIncludedFiles = 256;
    static constexpr qint64 MaxReadBytes = qint64(16) << 20;

    TInfoFile() = default;
    // Reads the file if it exists; otherwise the object is empty and every read gives its default.
    explicit TInfoFile(const QString &fileName);
    // The resource form: the bytes as stored, without include expansion.
    static TInfoFile fromBytes(const QByteArray &bytes);

    QString fileName() const { return fFileName; }
    const QString &text() const { return fbuffer; }
    const QStringList &lines() const { return fbufferl; }
    // The files read: the file itself and every file it includes (links resolved); empty for
    // the resource form.
    const QStringList &files() const { return ffiles; }

    bool SectionExists(const QString &section) const;
    bool StringExists(const QString &section, const QString &key) const;
    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    // `lineIndex` receives the index in lines() of the line that gave the value, -1 when none.
    QString ReadString(const QString &section, const QString &key, const QString &def, int *lineIndex) const;
    qint32 ReadInteger(const QString &section, const QString &key, qint32 def) const;
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    // Six hexadecimal digits in the order BB GG RR (ReadBgr) or RR GG BB (ReadRgb); the result
    // has red in the low byte.
    qint32 ReadBgr(const QString &section, const QString &key, qint32 def) const;
    qint32 ReadRgb(const QString &section, const QString &key, qint32 def) const;
    // Lines before the first section header.
    QStringList ReadHeader() const;
    // Raw text of a section (name matched with letter case), trimmed, ending in one CR LF;
    // empty when the section does not exist.
    QString ReadSection(const QString &section) const;
    // The section's entries: empty lines and lines starting with '#' dropped, lines ending
    // in '\' joined with the next kept line. Throws TSectionTooLarge above MaxSectionEntries.
    QStringList ReadSectionValues(const QString &section) const;
    void ReadSectionValues(const QString &section, QStringList *list) const;
    // Writes the lines as UTF-8 without byte-order mark, each ending in CR LF.
    bool Save(const QString &fileName) const;

private:
    void SetBuffer(const QString &text);
    // Index of the line "[section]", -1 when there is none.
    int FindSection(const QString &section) const;
    int FindKey(const QString &section, const QString &key, bool asciiOnly) const;

    QString fFileName;
    QStringList ffiles;
    QString fbuffer;
    QStringList fbufferl;
};

// Decodes a configuration file's bytes: a leading UTF-8 byte-order mark is skipped and every
// line end (CR LF, LF, CR) becomes CR LF after each line. Invalid UTF-8 becomes U+FFFD;
// `invalid` is set when that happened.
QString DecodeConfigText(const QByteArray &bytes, bool *invalid = nullptr);
