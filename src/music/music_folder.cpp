#include "music/music_folder.h"

#include "platform/debug_log.h"
#include "platform/path_mapping.h"
#include "settings/folder_listing.h"
#include "settings/listed_entry.h"

namespace imagesaver::music {

namespace {

// ".mp3" goes to the MPEG player; the rest are the media player's (Qt
// Multimedia over GStreamer) formats of a desktop's music folder.
constexpr const char* kMusicExtensions[] = {
    "mp3", "mp2", "mp1", "mpa", "wav", "wave", "ogg", "oga", "opus", "flac", "m4a", "aac",
    "wma", "aif", "aiff", "aifc", "au", "snd", "mid", "midi", "rmi",
};

bool IsMusicFileName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString extension = name.mid(dot + 1);
    for (const char* known : kMusicExtensions)
        if (extension.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace

bool IsMusicFolderEntry(const QString& entry)
{
    return settings::ResolveListedEntry(entry).IsFolder();
}

QStringList MusicFilesInFolder(const QString& folderIn)
{
    const QString folder = settings::WithFinalSeparator(folderIn);
    QStringList names;
    settings::ListFolderFiles(folder, QStringLiteral("*"), names, true);
    QStringList tracks;
    for (const QString& name : std::as_const(names)) {
        if (IsMusicFileName(name))
            tracks.append(folder + name);
        else
            platform::DebugLog("music", QStringLiteral("%1 skipped: not a kind of music file the players handle").arg(folder + name));
    }
    return tracks;
}

QStringList MusicFileMasks()
{
    QStringList masks;
    for (const char* extension : kMusicExtensions)
        masks.append(QStringLiteral("*.") + QLatin1String(extension));
    return masks;
}

}  // namespace imagesaver::music
