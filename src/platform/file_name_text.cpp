/*
 * Turns a folder entry's raw name into text and keeps it only when that text encodes back to the
 * very same bytes.
 */
#include "platform/file_name_text.h"

#include <QFile>

#include <cstring>

#include "platform/debug_log.h"

namespace imagesaver::platform {

std::optional<QString> FileNameText(const char* bytes, const QString& folder)
{
    QString name = QFile::decodeName(bytes);
    const QByteArray back = QFile::encodeName(name);
    // Both the length and every byte must match, because a replacement character encodes to other
    // bytes than the invalid ones it stands for.
    if (back.size() == static_cast<qsizetype>(std::strlen(bytes)) && std::memcmp(back.constData(), bytes, back.size()) == 0)
        return name;
    DebugLog("files", QStringLiteral("\"%1\" left out: its name is not valid UTF-8, so no path made of it "
                                     "would find the file").arg(folder + name));
    return std::nullopt;
}

}  // namespace imagesaver::platform
