/*
 * Reads what can be learned about one picture file and turns it into at most three
 * locale-formatted text lines. ReadPictureFacts fills a TPictureFacts from the file system, the
 * image header (upright size) and the photo metadata, keeping whatever was read before an
 * exception. InformationLines then formats those facts, dropping any that are unknown. Call
 * ReadPictureFacts first, then InformationLines on its result.
 */
#include "show/picture_information.h"

#include "picture/caption_template.h"
#include "platform/shell_words.h"

#include <QFileInfo>
#include <QImageReader>

#include <exception>

namespace imagesaver::show {

TPictureFacts ReadPictureFacts(const QString& path)
{
    TPictureFacts facts;
    facts.Path = path;
    try {
        const QFileInfo info(path);
        // Only a regular file gets a size and time; otherwise Bytes stays -1 and Modified stays
        // invalid, which InformationLines treats as unknown.
        if (info.isFile()) {
            facts.Bytes = info.size();
            facts.Modified = info.lastModified();
        }
        // The size from the file's header alone; a format Qt does not read
        // (or a damaged file) leaves it out.
        QImageReader reader(path);
        reader.setAutoTransform(true);
        facts.Pixels = reader.size();
        // Both quarter-turn orientations carry the Rotate90 bit, so a 4000 × 3000 header turned
        // either way reports 3000 × 4000.
        if (facts.Pixels.isValid() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
            facts.Pixels.transpose();
        facts.Metadata = picture::ReadPhotoMetadata(path);
    } catch (const std::exception&) {
        // What was read so far stands.
    }
    return facts;
}

QStringList InformationLines(const TPictureFacts& facts, const QLocale& locale)
{
    // Empty parts are skipped, so a missing fact leaves no doubled separator; when every part is
    // empty the result is empty.
    const auto join = [](const QStringList& parts) {
        QStringList present;
        for (const QString& part : parts) {
            if (!part.isEmpty())
                present << part;
        }
        return present.join(QStringLiteral("  ·  "));
    };
    const QFileInfo file(facts.Path);

    QString when;
    // A date that came from the file time is passed over, so the modified time, with its time of
    // day, is used instead.
    if (const auto& taken = facts.Metadata.Taken; taken && taken->Date.isValid()
                                                      && taken->Source != picture::TTakenDate::TSource::FileTime) {
        when = locale.toString(taken->Date, QLocale::LongFormat);
        if (taken->Time.isValid())
            when += QStringLiteral(" ") + locale.toString(taken->Time, QLocale::ShortFormat);
    } else if (facts.Modified.isValid()) {
        when = locale.toString(facts.Modified.date(), QLocale::LongFormat) + QStringLiteral(" ")
               + locale.toString(facts.Modified.time(), QLocale::ShortFormat);
    }
    const QString pixels = facts.Pixels.isValid() && !facts.Pixels.isEmpty()
                               ? QStringLiteral("%1 × %2").arg(facts.Pixels.width()).arg(facts.Pixels.height())
                               : QString();
    const QString bytes = facts.Bytes >= 0 ? locale.formattedDataSize(facts.Bytes, 1, QLocale::DataSizeTraditionalFormat)
                                           : QString();
    const picture::TPhotoMetadata& photo = facts.Metadata;
    const QString title = photo.Title.isEmpty() ? photo.Description : photo.Title;

    QStringList lines;
    for (const QString& line : {join({file.fileName(), platform::HomeShortened(file.path())}),
                                join({when, pixels, bytes}), join({picture::PlaceOfPhoto(photo), photo.Camera, title})}) {
        // A line whose parts are all empty is left out, so the list holds zero to three lines.
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

}  // namespace imagesaver::show
