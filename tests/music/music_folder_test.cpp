// A music folder's tracks: album order within a folder, and a library of
// Artist/Album folders walked folder by folder.
#include "music/music_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

namespace imagesaver::music {

namespace {

// An ID3v2.3 tag with a track number ("TRCK") and a disc ("TPOS"), as
// rippers write them, in front of no audio at all: only the tag is read.
QByteArray Id3Tag(const QByteArray& track, const QByteArray& disc = {})
{
    QByteArray frames;
    auto frame = [&](const char* id, const QByteArray& text) {
        const QByteArray body = QByteArray(1, '\0') + text;  // ISO-8859-1
        const auto size = static_cast<quint32>(body.size());
        frames += id;
        for (const int shift : {24, 16, 8, 0})
            frames += static_cast<char>((size >> shift) & 0xFF);
        frames += QByteArray(2, '\0');
        frames += body;
    };
    if (!track.isEmpty())
        frame("TRCK", track);
    if (!disc.isEmpty())
        frame("TPOS", disc);
    QByteArray tag("ID3\x03\x00\x00", 6);
    const auto size = static_cast<quint32>(frames.size());
    for (const int shift : {21, 14, 7, 0})
        tag += static_cast<char>((size >> shift) & 0x7F);
    return tag + frames;
}

void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList Relative(const QString& root, const QStringList& paths)
{
    QStringList relative;
    for (const QString& path : paths)
        relative << QDir(root).relativeFilePath(path);
    return relative;
}

}  // namespace

TEST(SortAlbumTracks, DiscThenTrackThenNameAsPeopleReadIt)
{
    QList<TAlbumTrack> tracks = {
        {"/m/10 Outro.mp3"}, {"/m/2 Middle.mp3"}, {"/m/b.mp3", 2, 1}, {"/m/a.mp3", 1, 2},
        {"/m/z.mp3", 1, 1}, {"/m/1 intro.mp3"}, {"/m/Y.mp3", 0, 3}, {"/m/x.mp3", 0, 3},
    };
    SortAlbumTracks(tracks);
    QStringList order;
    for (const TAlbumTrack& track : std::as_const(tracks))
        order << track.Path.mid(3);
    EXPECT_EQ(order, (QStringList{"1 intro.mp3", "2 Middle.mp3", "10 Outro.mp3", "x.mp3", "Y.mp3", "z.mp3", "a.mp3",
                                  "b.mp3"}));
}

// A library as music players keep it: loose tracks at the top, then each
// artist and album in name order, each album by its track numbers (which
// need not follow the file names); hidden folders, links round in a circle
// and links out of the library are not walked.
TEST(MusicFolderWalk, PlaysALibraryFolderByFolderInAlbumOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath("Music");
    Write(root + "/Loose.mp3", Id3Tag("7"));
    Write(root + "/cover.jpg", "x");
    Write(root + "/Artist B/Album/b.mp3", Id3Tag("1/2"));
    Write(root + "/Artist B/Album/a.mp3", Id3Tag("2/2"));
    Write(root + "/Artist A/Album 10/x.ogg", "x");
    Write(root + "/Artist A/Album 9/02 Two.mp3", "x");
    Write(root + "/Artist A/Album 9/01 One.mp3", "x");
    Write(root + "/Artist A/Double/b.mp3", Id3Tag("1", "2/2"));
    Write(root + "/Artist A/Double/a.mp3", Id3Tag("5", "1/2"));
    Write(root + "/.hidden/h.mp3", "x");
    Write(dir.filePath("Elsewhere/e.mp3"), "x");
    ASSERT_EQ(::symlink(QFile::encodeName(root).constData(), QFile::encodeName(root + "/Again").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath("Elsewhere")).constData(),
                        QFile::encodeName(root + "/Out").constData()),
              0);

    const QStringList library = {"Loose.mp3",          "Artist A/Album 9/01 One.mp3", "Artist A/Album 9/02 Two.mp3",
                                 "Artist A/Album 10/x.ogg", "Artist A/Double/a.mp3", "Artist A/Double/b.mp3",
                                 "Artist B/Album/b.mp3", "Artist B/Album/a.mp3"};
    EXPECT_EQ(Relative(root, MusicFilesInFolder(root, true)), library);
    EXPECT_EQ(CountMusicFiles(root + "/", true), library.size());
    // Without its sub-folders a folder gives its own tracks only.
    EXPECT_EQ(Relative(root, MusicFilesInFolder(root, false)), QStringList{"Loose.mp3"});
    EXPECT_EQ(CountMusicFiles(root, false), 1);

    // One folder is read at a time.
    TMusicFolderWalk walk(root + "/", true);
    EXPECT_EQ(Relative(root, walk.NextTracks()), QStringList{"Loose.mp3"});
    EXPECT_FALSE(walk.Finished());
    EXPECT_EQ(Relative(root, walk.NextTracks()), library.mid(1, 2));

    // A folder that is not there gives nothing.
    EXPECT_TRUE(MusicFilesInFolder(dir.filePath("Nowhere"), true).isEmpty());
    EXPECT_TRUE(TMusicFolderWalk(dir.filePath("Nowhere"), true).Finished());
}

}  // namespace imagesaver::music
