// Web shortcut files: the address a .url file names, and what the link opener
// makes of it. Whatever the file holds, only web and mail addresses may come
// out as something to open.
#include "dialog/dialog_links.h"
#include "fuzz_input.h"
#include "platform/ini_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    const imagesaver::platform::TIniDocument shortcut(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const std::optional<QString> address = shortcut.Value(QStringLiteral("InternetShortcut"), QStringLiteral("URL"));
    if (!address)
        return 0;
    const QUrl url = imagesaver::dialog::SafeLinkUrl(*address);
    if (url.isValid()) {
        const QString scheme = url.scheme();
        FUZZ_CHECK(scheme == QLatin1String("http") || scheme == QLatin1String("https")
                   || scheme == QLatin1String("mailto"));
        FUZZ_CHECK(!url.isLocalFile());
    }
    return 0;
}
