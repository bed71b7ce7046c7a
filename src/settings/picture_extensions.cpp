/*
 * Builds file chooser masks from the readable picture extensions, putting the basic formats first.
 */
#include "settings/picture_extensions.h"

namespace imagesaver::settings {

const QStringList& BasicPictureExtensions()
{
    static const QStringList basic{QStringLiteral(".jpg"), QStringLiteral(".gif"), QStringLiteral(".bmp")};
    return basic;
}

// Example: Readable {"PNG", "jpg", "gif"} gives [".png", ".jpg", ".gif"]. The basic pass yields
// "*.jpg" and "*.gif" (no ".bmp"), then "*.png" follows. removeAll also drops duplicates.
QStringList PictureFileMasks(const TPictureExtensions& extensions)
{
    QStringList readable;
    for (const QString& extension : extensions.Readable)
        readable.append(QLatin1Char('.') + extension.toCaseFolded());
    QStringList masks;
    for (const QString& basic : BasicPictureExtensions())
        if (readable.removeAll(basic) > 0)
            masks.append(QLatin1Char('*') + basic);
    for (const QString& other : std::as_const(readable))
        masks.append(QLatin1Char('*') + other);
    return masks;
}

}  // namespace imagesaver::settings
