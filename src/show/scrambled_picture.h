#pragma once
#include <QString>
#include <QTemporaryFile>
#include <memory>
#include <optional>

namespace imagesaver::show {

// Pictures a saver stores byte-complemented (every byte b as 255 - b; the
// same operation scrambles and restores, there is no key and no header).

// Reads the whole of `source`, complements every byte and writes the result
// to `target` (created or overwritten). False on any failure.
bool ComplementFileCopy(const QString& source, const QString& target);

// The plain copy of a scrambled picture in a private temporary file (mode
// 0600, unpredictable name, in $XDG_RUNTIME_DIR when there is one), named
// with the picture's extension so it is read by the same rules. The file is
// removed when this object goes.
class TRestoredPicture {
public:
    explicit TRestoredPicture(std::unique_ptr<QTemporaryFile> file) : file_(std::move(file)) {}
    QString Path() const { return file_->fileName(); }

private:
    std::unique_ptr<QTemporaryFile> file_;
};

// No value when the source cannot be read (or is larger than any picture
// the show would load) or the copy cannot be written.
std::optional<TRestoredPicture> RestoreScrambledPicture(const QString& path);

}  // namespace imagesaver::show
