// Walking a photo library of N pictures in 1,000 folders, as a saver listing
// the library's top folder with its sub-folders does. The walk must cost time
// linear in N; the plain directory walk over the same tree (what `find` does)
// is the floor to compare it with.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <ftw.h>
#include <map>
#include <memory>
#include <unistd.h>

#include "../tests/support/program_picture_extensions.h"
#include "settings/media_lists.h"

namespace {

constexpr int kFolders = 1000;

// Root/yyyy-nnn/IMG_nnnnn.jpg: `count` empty pictures spread over 1,000 folders.
struct TLibraryTree {
    QTemporaryDir Root;
    QString Top;

    explicit TLibraryTree(int count)
    {
        Top = Root.path() + QStringLiteral("/Photos/");
        const int perFolder = count / kFolders;
        for (int folder = 0; folder < kFolders; ++folder) {
            const QString path = Top + QStringLiteral("%1-%2/").arg(2000 + folder / 100).arg(folder % 100, 3, 10, QLatin1Char('0'));
            QDir().mkpath(path);
            const QByteArray encoded = QFile::encodeName(path);
            for (int i = 0; i < perFolder; ++i) {
                const QByteArray name = encoded + "IMG_" + QByteArray::number(folder * perFolder + i) + ".jpg";
                const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (fd >= 0)
                    ::close(fd);
            }
        }
    }
};

// One tree per size, built once and kept for the process.
const TLibraryTree& Tree(int count)
{
    static std::map<int, std::unique_ptr<TLibraryTree>> trees;
    auto& tree = trees[count];
    if (!tree)
        tree = std::make_unique<TLibraryTree>(count);
    return *tree;
}

void BM_WalkLibrary(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const TLibraryTree& tree = Tree(count);
    const imagesaver::settings::TFolderOptions options{true, true, {}};
    const imagesaver::settings::TPictureExtensions extensions = imagesaver::test::ProgramPictureExtensions();
    for (auto _ : state) {
        QStringList list;
        imagesaver::settings::AddPictureFolder(tree.Top, list, extensions, options);
        if (list.size() != count)
            state.SkipWithError("wrong picture count");
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_WalkLibrary)->ArgName("pictures")->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

int gFilesSeen = 0;
int CountFile(const char*, const struct stat*, int type, FTW*)
{
    if (type == FTW_F)
        ++gFilesSeen;
    return 0;
}

// The floor: a directory walk that lists every entry and does nothing else.
void BM_PlainDirectoryWalk(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const TLibraryTree& tree = Tree(count);
    const QByteArray top = QFile::encodeName(tree.Top);
    for (auto _ : state) {
        gFilesSeen = 0;
        ::nftw(top.constData(), CountFile, 32, FTW_PHYS);
        if (gFilesSeen != count)
            state.SkipWithError("wrong file count");
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PlainDirectoryWalk)->ArgName("pictures")->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
