/*
 * Computes the reflected CRC-32 using a 256-entry table built at compile time; the text overload
 * hashes the UTF-8 bytes of the text.
 */
#include "config/Crc32.h"

#include <array>

namespace {
constexpr std::array<quint32, 256> MakeTable()
{
    std::array<quint32, 256> t{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr std::array<quint32, 256> Table = MakeTable();
} // namespace

quint32 Crc32(QByteArrayView bytes)
{
    // Starts from all ones and inverts at the end, so empty input gives 0.
    quint32 c = 0xFFFFFFFFu;
    for (char b : bytes)
        c = Table[(c ^ quint8(b)) & 0xff] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

quint32 Crc32(const QString &text)
{
    return Crc32(QByteArrayView(text.toUtf8()));
}
