/*
 * Walks a PNG file's chunk headers after the signature, seeking from one header to the next
 * without reading chunk data, and stops at IEND, at the first chunk that claims too much, or on
 * cancellation.
 */
#include "picture/picture_chunks.h"

#include "picture/picture_cancel.h"

#include <QFile>
#include <QtEndian>

namespace imagesaver::picture {

TChunkScan ScanChunks(const QString& path, QByteArrayView signature, const std::atomic<bool>* cancelled)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return TChunkScan::Fits;  // the decoder reports it
    // A file that does not start with the signature is reported as Fits.
    if (file.read(signature.size()) != signature)
        return TChunkScan::Fits;
    const qint64 size = file.size();
    qint64 at = signature.size();
    char header[8];
    // The walk stops once fewer than 8 bytes are left for a header.
    while (at + 8 <= size) {
        if (ReadCancelled(cancelled))
            return TChunkScan::Cancelled;
        if (!file.seek(at) || file.read(header, 8) != 8)
            return TChunkScan::Fits;
        const quint32 length = qFromBigEndian<quint32>(header);
        // Each chunk takes 12 bytes besides its data: length, type and CRC. At offset 8 of a
        // 100-byte file, a length of 200 needs 212 bytes, more than the 92 left, so the scan gives
        // RunsPast.
        if (length > 0x7FFFFFFFu || qint64(length) + 12 > size - at)
            return TChunkScan::RunsPast;
        const QByteArrayView type(header + 4, 4);
        if (type == "IEND")
            return TChunkScan::Fits;
        at += qint64(length) + 12;
    }
    return TChunkScan::Fits;
}

}  // namespace imagesaver::picture
