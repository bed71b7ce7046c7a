/*
 * Loads the text of a support folder's readme.txt for display, and builds the help text shown for
 * the user's own saver. LoadReadmeText finds the file through FindReadme and reads at most
 * MaxReadmeBytes, logging a failed open or a cut file. It passes the bytes to DecodeWindowsText,
 * which takes them as UTF-8 when they are wholly valid and otherwise maps each byte through the
 * Windows-1252 table, then turns every line break into LF and drops NUL characters.
 * OwnSaverHelpText needs no file and only puts the settings path, home folder shortened to "~",
 * into a fixed text.
 */
#include "dialog/readme_text.h"

#include "platform/debug_log.h"
#include "platform/path_mapping.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace imagesaver::dialog {

namespace {

// Windows-1252 characters 0x80..0x9F; the rest of the code page is Latin-1.
// Five unassigned bytes map to themselves, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Found like every path of a saver package: README.TXT from a Windows
// machine is the same file.
QString FindReadme(const QString& folder)
{
    // QDir of an empty string is the current directory, so without this check the working
    // directory's readme would be shown.
    if (folder.isEmpty())
        return {};
    const QString path = platform::MapListedPath(QDir(folder).filePath(QStringLiteral("readme.txt")));
    // An empty path is the one signal LoadReadmeText checks for "no readme".
    return platform::IsExistingFile(path) ? path : QString();
}

}  // namespace

QString DecodeWindowsText(const QByteArray& bytes)
{
    QString text;
    // Stateless: the whole buffer is decoded in one call and no partial sequence is kept for a
    // later call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(bytes);
    // One invalid sequence anywhere sends the whole text to the Windows-1252 path; for example the
    // bytes E9 74 E9 are not UTF-8, because 74 is not a continuation byte.
    if (!utf8.hasError()) {
        text = decoded;
        // A U+FEFF still at the start of the decoded text would show as an invisible first
        // character.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    } else {
        // Each byte gives exactly one UTF-16 unit in this branch, so the reservation is exact.
        text.reserve(bytes.size());
        for (const char byte : bytes) {
            const auto b = static_cast<unsigned char>(byte);
            // Byte 0x85 takes kCp1252High[0x05], while byte 0x41 and byte 0xE9 become U+0041 and
            // U+00E9 unchanged.
            text.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(b));
        }
    }
    // CR LF must go first: replacing lone CR first would turn "a\r\nb" into "a\n\nb", doubling
    // every Windows line break; in this order "a\r\nb\rc" becomes "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    // A text box shows nothing after a NUL byte on some platforms and odd
    // boxes on others: drop them.
    text.remove(QChar(0));
    return text;
}

QString OwnSaverHelpText(const QString& settingsPath)
{
    QString shown = settingsPath;
    const QString home = QDir::homePath();
    // The added '/' keeps a home of "/home/u" from matching "/home/uv/x"; for
    // "/home/u/.config/s.conf" the result is "~/.config/s.conf". A home of "/" or an empty home is
    // never shortened.
    if (home.size() > 1 && shown.startsWith(home + QLatin1Char('/')))
        shown = QLatin1Char('~') + shown.mid(home.size());
    return QStringLiteral(
               "Image Saver is a screen saver that shows your photos as a slide show, full screen, "
               "with a transition from each to the next, and can play your music beside them.\n"
               "\n"
               "Choose the pictures and the music on the \"Pictures & Music\" page (tick \"Include "
               "sub-folders\" for a folder whose files lie in folders of their own), timing and look on "
               "\"Options\", what ends the show on \"Exit Conditions\", and when the show starts by itself on "
               "\"Idle\". OK saves them in\n"
               "%1\n"
               "\n"
               "Run the show: imagesaver /s (a key or a click ends it).\n"
               "In XScreenSaver: run imagesaver --xscreensaver-setup, then pick \"Image Saver\" in "
               "xscreensaver-settings.\n"
               "More: imagesaver --help and man imagesaver. IMAGESAVER_DEBUG=1 imagesaver /s names every "
               "file the show leaves out, and why.")
        .arg(shown);
}

// Every failure (no folder, no file, unreadable file) gives an empty string; only the read error
// is logged.
QString LoadReadmeText(const QString& folder)
{
    const QString path = FindReadme(folder);
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::DebugLog("dialog", QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return {};
    }
    // Reads at most 4 MiB (4194304 bytes); atEnd being false afterwards means more bytes remain,
    // and a file of exactly that size is not reported.
    QByteArray bytes = file.read(MaxReadmeBytes);
    if (!file.atEnd())
        platform::DebugLog("dialog", QStringLiteral("%1 is larger than %2 bytes; the rest is not shown")
                               .arg(path)
                               .arg(MaxReadmeBytes));
    QString text = DecodeWindowsText(bytes);
    // Only one final line break is chopped, so a file ending in a line break shows no empty last
    // line; "a\n\n" gives "a\n".
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

}  // namespace imagesaver::dialog
