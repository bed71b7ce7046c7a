#include "music/music_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <mutex>

#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tpropertymap.h>

#include "platform/debug_log.h"
#include "platform/kernel_folders.h"
#include "platform/path_mapping.h"
#include "settings/folder_listing.h"
#include "settings/listed_entry.h"
#include "settings/settings_location.h"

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

// TagLib's complaints about damaged tags go to the debug log, not to
// standard error.
class TTagLibLog : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String& message) override
    {
        platform::DebugLog("music", QStringLiteral("TagLib: %1").arg(QString::fromStdString(message.to8Bit(true)).trimmed()));
    }
};

void RouteTagLibMessages()
{
    static std::once_flag once;
    static TTagLibLog log;
    std::call_once(once, [] { TagLib::setDebugListener(&log); });
}

// "3", "3/12" or " 03 " give 3; anything else 0.
int LeadingNumber(const TagLib::String& text)
{
    const QString value = QString::fromStdString(text.to8Bit(true)).trimmed();
    const qsizetype slash = value.indexOf(QLatin1Char('/'));
    bool ok = false;
    const int number = (slash < 0 ? value : value.left(slash)).trimmed().toInt(&ok);
    return ok && number > 0 ? number : 0;
}

// Disc and track number as the file's tags give them (ID3, Vorbis comments,
// MP4 atoms ...); 0 for what it does not say or a file TagLib cannot read.
TAlbumTrack ReadAlbumPlace(const QString& path)
{
    TAlbumTrack track{path};
    RouteTagLibMessages();
    const TagLib::FileRef file(QFile::encodeName(path).constData(), false);
    if (file.isNull() || !file.tag())
        return track;
    track.Track = static_cast<int>(std::min<unsigned>(file.tag()->track(), 1u << 20));
    const TagLib::PropertyMap properties = file.file()->properties();
    const auto disc = properties.find("DISCNUMBER");
    if (disc != properties.end() && !disc->second.isEmpty())
        track.Disc = LeadingNumber(disc->second.front());
    return track;
}

// Names as people read them: runs of digits by their value ("2 b" before
// "10 a"), the rest without regard to case. (QCollator's numeric mode does
// nothing in the C locale, which sessions started by a display manager or
// XScreenSaver often have.)
int CompareNames(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype startA = i, startB = j;
            while (i < a.size() && a[i].isDigit())
                ++i;
            while (j < b.size() && b[j].isDigit())
                ++j;
            // By value: without leading zeros the longer run is the larger.
            QStringView runA = a.mid(startA, i - startA), runB = b.mid(startB, j - startB);
            while (runA.size() > 1 && runA.front() == u'0')
                runA = runA.mid(1);
            while (runB.size() > 1 && runB.front() == u'0')
                runB = runB.mid(1);
            if (runA.size() != runB.size())
                return runA.size() < runB.size() ? -1 : 1;
            if (const int byDigits = runA.compare(runB); byDigits != 0)
                return byDigits;
            continue;
        }
        const int byLetter = QStringView(a.mid(i, 1)).compare(b.mid(j, 1), Qt::CaseInsensitive);
        if (byLetter != 0)
            return byLetter;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return a.compare(b);  // equal but for case or leading zeros: a fixed order
}

bool InsideTree(const QString& root, const QString& real)
{
    return root == QLatin1String("/") || real == root || real.startsWith(root + QLatin1Char('/'));
}

}  // namespace

bool IsMusicFolderEntry(const QString& entry)
{
    return settings::ResolveListedEntry(entry, {}).IsFolder();
}

void SortAlbumTracks(QList<TAlbumTrack>& tracks)
{
    std::stable_sort(tracks.begin(), tracks.end(), [](const TAlbumTrack& a, const TAlbumTrack& b) {
        if (a.Disc != b.Disc)
            return a.Disc < b.Disc;
        if (a.Track != b.Track)
            return a.Track < b.Track;
        const int byName = CompareNames(QFileInfo(a.Path).fileName(), QFileInfo(b.Path).fileName());
        return byName != 0 ? byName < 0 : a.Path < b.Path;
    });
}

TMusicFolderWalk::TMusicFolderWalk(const QString& folderIn, bool subFolders, bool albumOrder)
    : FSubFolders(subFolders), FAlbumOrder(albumOrder)
{
    QString folder = settings::WithFinalSeparator(folderIn);
    // A package's folder may differ from the disk in letter case.
    if (!QFileInfo(folder).isDir())
        folder = settings::WithFinalSeparator(platform::MapListedPath(folder));
    FRoot = QFileInfo(folder).canonicalFilePath();
    if (FRoot.isEmpty()) {
        platform::DebugLog("music", QStringLiteral("folder %1 cannot be read").arg(folderIn));
        return;
    }
    FPending.append(folder);
}

QStringList TMusicFolderWalk::NextTracks()
{
    while (!FPending.isEmpty()) {
        const QString folder = FPending.takeLast();
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (real.isEmpty() || FVisited.contains(real))
            continue;
        FVisited.insert(real);

        QStringList names;
        settings::ListFolderFiles(folder, QStringLiteral("*"), names, true);
        QList<TAlbumTrack> tracks;
        for (const QString& name : std::as_const(names)) {
            if (IsMusicFileName(name))
                tracks.append(FAlbumOrder ? ReadAlbumPlace(folder + name) : TAlbumTrack{folder + name});
            else
                platform::DebugLog("music", QStringLiteral("%1 skipped: not a kind of music file the players handle")
                                                .arg(folder + name));
        }

        if (FSubFolders) {
            QStringList subFolders = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            std::sort(subFolders.begin(), subFolders.end(),
                      [](const QString& a, const QString& b) { return CompareNames(a, b) < 0; });
            // The next folder to read is the last: the first sub-folder goes last.
            for (auto name = subFolders.crbegin(); name != subFolders.crend(); ++name) {
                const QString path = folder + *name + QLatin1Char('/');
                const QString target = QFileInfo(path).canonicalFilePath();
                if (target.isEmpty() || !InsideTree(FRoot, target)
                    || platform::TKernelFolders::HoldsPath(QFile::encodeName(target))) {
                    platform::DebugLog("music", QStringLiteral("%1 not walked: it leads out of %2").arg(path, FRoot));
                    continue;
                }
                FPending.append(path);
            }
        }

        if (tracks.isEmpty())
            continue;
        if (FAlbumOrder)
            SortAlbumTracks(tracks);
        QStringList paths;
        for (const TAlbumTrack& track : std::as_const(tracks))
            paths.append(track.Path);
        return paths;
    }
    return {};
}

QStringList MusicFilesInFolder(const QString& folder, bool subFolders)
{
    TMusicFolderWalk walk(folder, subFolders);
    QStringList tracks;
    while (!walk.Finished())
        tracks += walk.NextTracks();
    return tracks;
}

qsizetype CountMusicFiles(const QString& folder, bool subFolders)
{
    TMusicFolderWalk walk(folder, subFolders, false);
    qsizetype count = 0;
    while (!walk.Finished())
        count += walk.NextTracks().size();
    return count;
}

QStringList MusicFileMasks()
{
    QStringList masks;
    for (const char* extension : kMusicExtensions)
        masks.append(QStringLiteral("*.") + QLatin1String(extension));
    return masks;
}

}  // namespace imagesaver::music
