#include "picture/picture_chunks.h"

#include <QFile>
#include <QtEndian>

bool ChunksFitInFile(const QString& path, QByteArrayView signature)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;  // the decoder reports it
    if (file.read(signature.size()) != signature)
        return true;
    const qint64 size = file.size();
    qint64 at = signature.size();
    char header[8];
    while (at + 8 <= size) {
        if (!file.seek(at) || file.read(header, 8) != 8)
            return true;
        const quint32 length = qFromBigEndian<quint32>(header);
        if (length > 0x7FFFFFFFu || qint64(length) + 12 > size - at)
            return false;
        const QByteArrayView type(header + 4, 4);
        if (type == "IEND")
            return true;
        at += qint64(length) + 12;
    }
    return true;
}
