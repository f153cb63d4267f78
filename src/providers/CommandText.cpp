/*
 * Splits command parameter text into argument words and turns command output bytes into text.
 * Decoding takes one of three routes by code page. It either guesses between UTF-16LE and the
 * locale's charset, uses the locale's charset alone, or converts through iconv under the code
 * page's iconv name. When iconv cannot open that conversion, it falls back to the locale's
 * charset.
 */
#include "providers/CommandText.h"

#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace {

bool LooksLikeUtf16Le(const QByteArray &b)
{
    if (b.startsWith("\xFF\xFE"))
        return true;
    // Without a byte-order mark, the bytes must be an even number of at least two, judged as
    // little-endian pairs.
    if (b.size() < 2 || b.size() % 2 != 0)
        return false;
    qsizetype oddZeros = 0, evenZeros = 0;
    for (qsizetype i = 0; i + 1 < b.size(); i += 2) {
        if (b.at(i) == 0)
            ++evenZeros;
        if (b.at(i + 1) == 0)
            ++oddZeros;
    }
    const qsizetype pairs = b.size() / 2;
    // ASCII text in UTF-16LE has a zero at each odd index. Example: "A\0B\0" has 2 pairs, oddZeros
    // 2 (4 > 2) and evenZeros 0 (0 < 2), so it counts as UTF-16LE.
    return oddZeros * 2 > pairs && evenZeros * 4 < pairs;
}

QString FromUtf16Le(const QByteArray &b)
{
    QStringDecoder decode(QStringDecoder::Utf16LE);
    return decode(b.startsWith("\xFF\xFE") ? b.mid(2) : b);
}

QString Locale8Bit(const QByteArray &b)
{
    QStringDecoder decode(QStringDecoder::System);
    return decode(b);
}

QByteArray IconvName(int codePage)
{
    switch (codePage) {
    case 65001:
        return "UTF-8";
    case 1200:
        return "UTF-16LE";
    case 1201:
        return "UTF-16BE";
    case 20127:
        return "ASCII";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 28603:
        return "ISO-8859-13";
    case 28605:
        return "ISO-8859-15";
    default:
        break;
    }
    // 28591 to 28599 map to ISO-8859-1 to -9, for example 28592 to ISO-8859-2; any other number is
    // tried as "CP" plus the number, such as CP1251.
    if (codePage >= 28591 && codePage <= 28599)
        return "ISO-8859-" + QByteArray::number(codePage - 28590);
    return "CP" + QByteArray::number(codePage);
}

// iconv to UTF-8; a byte it cannot read becomes U+FFFD and is passed over.
bool Convert(const QByteArray &in, const QByteArray &from, QString &out)
{
    iconv_t cd = ::iconv_open("UTF-8", from.constData());
    if (cd == iconv_t(-1))
        return false;
    QByteArray utf8;
    QByteArray buf(16384, Qt::Uninitialized);
    char *src = const_cast<char *>(in.constData());
    size_t left = size_t(in.size());
    while (left > 0) {
        char *dst = buf.data();
        size_t room = size_t(buf.size());
        const size_t rc = ::iconv(cd, &src, &left, &dst, &room);
        // Whatever iconv converted before stopping is kept, whether it stopped at a full buffer, a
        // bad byte or the end of input.
        utf8.append(buf.constData(), buf.size() - qsizetype(room));
        if (rc != size_t(-1))
            break;
        // E2BIG only means the buffer filled; the loop resumes where iconv left off.
        if (errno == E2BIG)
            continue;
        utf8.append("\xEF\xBF\xBD");
        if (errno == EINVAL)
            break; // cut short at the end
        ++src;
        --left;
    }
    ::iconv_close(cd);
    out = QString::fromUtf8(utf8);
    return true;
}

} // namespace

bool SplitArgumentWords(const QString &text, QStringList &words, QString *error)
{
    words.clear();
    QString word;
    bool inWord = false;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside single quotes every character is literal up to the next single quote.
        if (quote == QLatin1Char('\'')) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
            continue;
        }
        if (quote == QLatin1Char('"')) {
            // Inside double quotes a backslash takes only a quote or a backslash.
            if (c == QLatin1Char('\\') && i + 1 < text.size()
                && (text.at(i + 1) == QLatin1Char('"') || text.at(i + 1) == QLatin1Char('\\')))
                word += text.at(++i);
            else if (c == quote)
                quote = QChar();
            else
                word += c;
            continue;
        }
        // A backslash as the very last character has no next character and is kept as itself by
        // the plain-character step below.
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            word += text.at(++i);
            inWord = true;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            inWord = true;
            continue;
        }
        if (c.unicode() <= 32) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        word += c;
        inWord = true;
    }
    if (!quote.isNull()) {
        if (error)
            *error = QStringLiteral("A quote (%1) is not closed in: %2").arg(quote).arg(text);
        return false;
    }
    if (inWord)
        words << word;
    return true;
}

QString DecodeCommandOutput(const QByteArray &bytes, int codePage, QString *error)
{
    if (codePage < 0)
        return LooksLikeUtf16Le(bytes) ? FromUtf16Le(bytes) : Locale8Bit(bytes);
    if (codePage == 0)
        return Locale8Bit(bytes);
    // The UTF-8 byte-order mark is dropped only on the iconv route and its fallback.
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    QString out;
    if (Convert(body, IconvName(codePage), out))
        return out;
    if (error)
        *error = QStringLiteral("Code page %1 cannot be converted here; the output is read in the locale's charset").arg(codePage);
    return Locale8Bit(body);
}
