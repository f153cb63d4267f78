#pragma once

#include <QByteArray>
#include <QString>

// CRC-32 (the polynomial of zlib and PNG) of bytes, and of a text encoded as UTF-8.
quint32 Crc32(QByteArrayView bytes);
quint32 Crc32(const QString &text);
