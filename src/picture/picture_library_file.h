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

// The file opened, or why `path` cannot be opened.
inline TDecodeStep<LibraryFile> OpenForLibrary(const QString& path)
{
    LibraryFile file(std::fopen(QFile::encodeName(path).constData(), "rb"));
    if (!file)
        return TPictureFailure{path, TPictureFailureKind::CannotOpen,
                               QStringLiteral("cannot open: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))};
    return file;
}

}  // namespace imagesaver::picture
