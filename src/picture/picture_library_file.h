#pragma once
// A picture file opened for a C decoding library (libjpeg, libpng read from a
// FILE*), closed when its handle goes.
#include "picture/picture_decode_failure.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace imagesaver::picture {

struct LibraryFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using LibraryFile = std::unique_ptr<std::FILE, LibraryFileCloser>;

// Throws PictureReadError saying why `path` cannot be opened.
inline LibraryFile OpenForLibrary(const QString& path)
{
    LibraryFile file(std::fopen(QFile::encodeName(path).constData(), "rb"));
    if (!file)
        throw PictureReadError(path, QStringLiteral("cannot open: %1").arg(QString::fromLocal8Bit(std::strerror(errno))),
                               TPictureFailureKind::CannotOpen);
    return file;
}

}  // namespace imagesaver::picture
