#pragma once
#include <QByteArrayView>
#include <QString>

#include <atomic>

namespace imagesaver::picture {

// PNG files are chunks: a 4-byte big-endian length, a 4-byte type, the data
// and a CRC. libpng allocates (and fills) a buffer of a chunk's claimed length
// before it finds the file too short, so a few hundred bytes claiming a 1.6 GB
// text chunk cost 1.6 GB of memory. A chunk that runs past the end of its file
// marks the file as broken anyway; this finds one without reading more than
// the chunk headers.
//
// RunsPast when `path` starts with `signature` and a chunk before IEND claims
// more bytes than the file has left, or more than 2^31 - 1. Fits for every
// other file, including ones that are no PNG at all: those are left to the
// decoder to reject. Cancelled when `cancelled` was set before the scan
// reached either answer: a file of many small chunks on a slow disk takes a
// read per chunk, and the show's end must not wait for them.
enum class TChunkScan { Fits, RunsPast, Cancelled };
TChunkScan ScanChunks(const QString& path, QByteArrayView signature, const std::atomic<bool>* cancelled = nullptr);

inline constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

}  // namespace imagesaver::picture
