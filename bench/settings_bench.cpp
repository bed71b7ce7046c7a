// Building the picture list from a folder of 100,000 pictures: the duplicate
// test of a folder expansion is a hash lookup, so the whole list builds in
// time linear in its size.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include "settings/saver.h"
#include "../tests/support/program_picture_extensions.h"
#include "settings/media_lists.h"
#include "settings/media_selection.h"
#include "settings/saver_settings.h"
#include "settings/folder_listing.h"
#include "settings/settings_location.h"
#include "settings/settings_record_io.h"

namespace {

constexpr int kPictures = 100000;

// bin/s (the saver), bin/s.002 (its settings), pics/ with the pictures:
// 60 % .jpg, 20 % .gif, 20 % .bmp, names in mixed case.
struct TPictureTree {
    QTemporaryDir Root;
    QString Pictures;

    TPictureTree()
    {
        Pictures = Root.path() + QStringLiteral("/pics/");
        QDir().mkpath(Pictures);
        QDir().mkpath(Root.path() + QStringLiteral("/bin"));
        QDir().mkpath(Root.path() + QStringLiteral("/config"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Root.path() + QStringLiteral("/config")));
        const char* extensions[] = {".jpg", ".JPG", ".jpg", ".gif", ".bmp"};
        for (int i = 0; i < kPictures; ++i) {
            const QByteArray name = QFile::encodeName(Pictures) + "Picture" + QByteArray::number(i) + extensions[i % 5];
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }

    void WriteSettings(const QByteArray& pictures) const
    {
        QFile file(Root.path() + QStringLiteral("/bin/s.002"));
        if (file.open(QIODevice::WriteOnly))
            file.write("[Pictures]\r\n" + pictures);
    }
};

TPictureTree& Tree()
{
    static TPictureTree tree;
    return tree;
}

// Argument 1: the folder as the settings dialog adds it, every picture
// format and its sub-folders (the tree has none, so this measures the masks).
void BM_AddPictureFolder(benchmark::State& state)
{
    const TPictureTree& tree = Tree();
    const imagesaver::settings::TFolderOptions options{state.range(0) == 1, state.range(0) == 1, {}};
    const imagesaver::settings::TPictureExtensions extensions = imagesaver::test::ProgramPictureExtensions();
    for (auto _ : state) {
        QStringList list;
        imagesaver::settings::AddPictureFolder(tree.Pictures, list, extensions, options);
        if (list.size() != kPictures)
            state.SkipWithError("wrong picture count");
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}
BENCHMARK(BM_AddPictureFolder)->ArgName("all_formats_subfolders")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The section lists every picture by name and then the folder: 100,000 listed
// files, then 100,000 duplicate tests against the full list.
void BM_ReadMediaSection(benchmark::State& state)
{
    const TPictureTree& tree = Tree();
    QByteArray section;
    if (state.range(0) == 1) {
        QStringList names;
        imagesaver::settings::ListFolderFiles(tree.Pictures, QStringLiteral("*"), names, true);
        for (const QString& name : names)
            section += QFile::encodeName(tree.Pictures + name) + "=1\r\n";
    }
    section += QFile::encodeName(tree.Pictures) + "=1\r\n";
    tree.WriteSettings(section);
    const imagesaver::settings::TSaverPlace place = imagesaver::settings::LocateSaver(tree.Root.path() + QStringLiteral("/bin/s"));
    const imagesaver::settings::TSettingsFile file(place.SettingsPath);
    const imagesaver::settings::TPictureExtensions extensions = imagesaver::test::ProgramPictureExtensions();
    for (auto _ : state) {
        QStringList pictures;
        imagesaver::settings::ReadMediaSection(file, place.ListedFolders(), extensions, imagesaver::settings::TMediaSection::Pictures, pictures);
        if (pictures.size() != kPictures)
            state.SkipWithError("wrong picture count");
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}
BENCHMARK(BM_ReadMediaSection)->Arg(0)->Arg(1)->ArgName("files_listed_too")->Unit(benchmark::kMillisecond);

// What the settings dialog does on the main thread as it opens: the user's
// choice read from the section listing 100,000 pictures and the folder, and
// resolved for counting.
void BM_ReadMediaSelection(benchmark::State& state)
{
    const TPictureTree& tree = Tree();
    QStringList names;
    imagesaver::settings::ListFolderFiles(tree.Pictures, QStringLiteral("*"), names, true);
    QByteArray section;
    for (const QString& name : names)
        section += QFile::encodeName(tree.Pictures + name) + "=1\r\n";
    section += QFile::encodeName(tree.Pictures) + "=1\r\n";
    tree.WriteSettings(section);
    // An installed package, not one written this instant (which the settings
    // file reader would read afresh at every lookup).
    QFile settings(tree.Root.path() + QStringLiteral("/bin/s.002"));
    if (settings.open(QIODevice::ReadWrite))
        settings.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    const imagesaver::settings::TSaverPlace place = imagesaver::settings::LocateSaver(tree.Root.path() + QStringLiteral("/bin/s"));
    const imagesaver::settings::TSettingsFile file(place.SettingsPath);
    for (auto _ : state) {
        const imagesaver::settings::TMediaSelection selection = imagesaver::settings::ReadMediaSelection(file, place.ListedFolders());
        if (selection.Pictures.size() != kPictures)
            state.SkipWithError("wrong picture count");
        if (state.range(0) == 1
            && imagesaver::settings::ResolveMediaSelection(selection, place.ListedFolders()).Pictures.size() != kPictures)
            state.SkipWithError("wrong resolved picture count");
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}
BENCHMARK(BM_ReadMediaSelection)->ArgName("resolved")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A folder of `count` pictures listed one by one with the folder and every
// name in another letter case than on disk (as a package written on Windows
// lists them): each entry needs the case-insensitive lookup.
struct TCaseTree {
    QTemporaryDir Root;

    explicit TCaseTree(int count)
    {
        const QString pictures = Root.path() + QStringLiteral("/Pics/");
        QDir().mkpath(pictures);
        QDir().mkpath(Root.path() + QStringLiteral("/bin"));
        QDir().mkpath(Root.path() + QStringLiteral("/config"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Root.path() + QStringLiteral("/config")));
        QByteArray section = "[Pictures]\r\n";
        const QByteArray listedFolder = QFile::encodeName(Root.path()) + "/PICS/";
        for (int i = 0; i < count; ++i) {
            const QByteArray name = "Picture" + QByteArray::number(i) + ".Jpg";
            const int fd = ::open(QFile::encodeName(pictures + QString::fromLatin1(name)).constData(),
                                  O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
            section += listedFolder + name.toUpper() + "=1\r\n";
        }
        QFile file(Root.path() + QStringLiteral("/bin/s.002"));
        if (file.open(QIODevice::WriteOnly))
            file.write(section);
        // An installed package, not one written this instant (which the
        // settings file reader would read afresh at every lookup).
        file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    }
};

void BM_ReadMediaSectionCaseDiffers(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const TCaseTree tree(count);
    const imagesaver::settings::TPictureExtensions extensions = imagesaver::test::ProgramPictureExtensions();
    for (auto _ : state) {
        const imagesaver::settings::TSaverOpening opening =
            imagesaver::settings::OpenSaver(tree.Root.path() + QStringLiteral("/bin/s"), imagesaver::settings::TPictureListing::Complete(extensions));
        if (!opening.Saver || opening.Saver->Record.PictureList.size() != count)
            state.SkipWithError("wrong picture count");
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ReadMediaSectionCaseDiffers)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(100000)
    ->ArgName("names")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

namespace {

// The dialog's OK: the whole settings record saved into a package's settings
// file of a typical size, as one replacement of the file (written beside it,
// flushed to disk, renamed into place).
void BM_SaveSettings(benchmark::State& state)
{
    QTemporaryDir root;
    const QString saver = root.path() + QStringLiteral("/s");
    QFile settings(saver + QStringLiteral(".002"));
    if (!settings.open(QIODevice::WriteOnly))
        state.SkipWithError("cannot write the settings file");
    QByteArray text = "[Set]\r\nScrName=Sunset Beaches\r\nImageInterval=5\r\n[Pictures]\r\n";
    for (int i = 0; i < 200; ++i)
        text += "C:\\Pictures\\Sunset " + QByteArray::number(i) + ".jpg=1\r\n";
    settings.write(text);
    settings.close();
    imagesaver::settings::TSaverOpening opening = imagesaver::settings::OpenSaver(saver, imagesaver::settings::TPictureListing::Complete(imagesaver::test::ProgramPictureExtensions()));
    if (!opening.Saver) {
        state.SkipWithError("cannot open the saver");
        return;
    }
    imagesaver::settings::TSaver& opened = *opening.Saver;
    int interval = 0;
    for (auto _ : state) {
        opened.Record.ImageInterval = 1 + interval++ % 30;
        if (!imagesaver::settings::SaveSettings(*opened.File, opened.Record))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMillisecond);

}  // namespace
