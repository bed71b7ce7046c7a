// imagesaver-catalogue prints what the program would load when started by a
// given path, and writes nothing.
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "settings/settings_record_io.h"
#include "temp_tree.h"

namespace imagesaver::settings {

namespace {

// Lists every file and folder below root, hidden ones too, with size and modification time in
// milliseconds, so any write, new entry or touched file makes two snapshots differ.
QStringList Snapshot(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        entries << it.filePath() + QLatin1Char(' ') + QString::number(it.fileInfo().size()) + QLatin1Char(' ')
                       + QString::number(it.fileInfo().lastModified().toMSecsSinceEpoch());
    }
    // The entries are sorted because QDirIterator gives no fixed order, and unsorted snapshots of
    // an unchanged tree could differ.
    entries.sort();
    return entries;
}

}  // namespace

// The store maps drive C to a folder in the tree and gives an install folder as a C: path, so
// every drive path in the output is expected to resolve under that folder.
TEST(CatalogueTool, PrintsTheCatalogueAsJson)
{
    TTempTree tree;
    const QString drive = tree.Folder(QStringLiteral("c"));
    // "@" holds C:\Support, which the tool must turn into drive + "Support/", as InstallFolder
    // shows.
    tree.Store("[Drives]\r\nc=" + QFile::encodeName(drive) + "\r\n[Software\\Orbitec\\Sunset]\r\n@=C:\\Support\r\n");
    tree.Write(QStringLiteral("c/P/b.jpg"), "x");
    tree.Write(QStringLiteral("c/P/a.gif"), "x");
    tree.Write(QStringLiteral("c/song.mp3"), "x");
    // The raw byte 0xE9 in ScrName must come back as "é", so the file is not read as UTF-8. "3=0"
    // switches off one transition, and the result should list 122 transitions from 2 to 127.
    tree.Write(QStringLiteral("bin/Sunset.002"),
               "[Set]\r\nStetchImage=1\r\nImageInterval=7\r\nBackgroundColor=255\r\nScrName=Sunset \xe9t\xe9\r\n"
               "[Caption]\r\nPosition=3\r\n[Transitions]\r\n3=0\r\n[Pictures]\r\nC:\\P\\=1\r\n[Music]\r\nC:\\song.mp3=1\r\n"
               "[Web]\r\nhttp://a/=1\r\n");
    // The tree is recorded before the run and compared at the end, to show the tool creates,
    // changes and touches nothing.
    const QStringList before = Snapshot(tree.Path());

    QProcess tool;
    // The path is given without extension, and the tool must find Sunset.002 beside it and report
    // bin/ as the program folder.
    tool.start(QStringLiteral(IMAGESAVER_BINARY_DIR "/bin/imagesaver-catalogue"), {tree.Path(QStringLiteral("bin/Sunset"))});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    // On failure, the exit-code check prints the tool's standard error.
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(tool.readAllStandardOutput(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();

    EXPECT_EQ(json[QStringLiteral("ProgramFolder")].toString(), tree.Path(QStringLiteral("bin/")));
    EXPECT_EQ(json[QStringLiteral("SaverBaseName")].toString(), QStringLiteral("Sunset"));
    EXPECT_EQ(json[QStringLiteral("SettingsPath")].toString(), tree.Path(QStringLiteral("bin/Sunset.002")));
    EXPECT_EQ(json[QStringLiteral("InstallFolder")].toString(), drive + QStringLiteral("Support/"));
    // The temp picture path is only reported, since the final snapshot shows no such file was
    // made.
    EXPECT_EQ(json[QStringLiteral("TempPicturePath")].toString(), tree.Path(QStringLiteral("bin/tempimagefile")));

    const QJsonObject settings = json[QStringLiteral("Settings")].toObject();
    // Every known key is printed, not only those in the file; absent ones carry defaults, such as
    // RandomMusic 0 and the FontName below.
    EXPECT_EQ(settings.size(), static_cast<qsizetype>(SettingKeys().size()));
    EXPECT_EQ(settings[QStringLiteral("StetchImage")], QJsonValue(1));
    EXPECT_EQ(settings[QStringLiteral("RandomMusic")], QJsonValue(0));
    EXPECT_EQ(settings[QStringLiteral("ImageInterval")], QJsonValue(7));
    EXPECT_EQ(settings[QStringLiteral("BackgroundColor")], QJsonValue(255));
    EXPECT_EQ(settings[QStringLiteral("Position")], QJsonValue(3));
    EXPECT_EQ(settings[QStringLiteral("ScrName")], QJsonValue(QStringLiteral("Sunset été")));
    EXPECT_EQ(settings[QStringLiteral("FontName")], QJsonValue(QStringLiteral("MS Sans Serif")));
    // The background folder is derived from the install folder: drive + "Support/background/".
    EXPECT_EQ(settings[QStringLiteral("Back_Image_Path")], QJsonValue(drive + QStringLiteral("Support/background/")));

    const QJsonArray transitions = json[QStringLiteral("EnabledTransitions")].toArray();
    EXPECT_EQ(transitions.size(), 122);
    EXPECT_EQ(transitions.first(), QJsonValue(2));
    EXPECT_EQ(transitions.last(), QJsonValue(127));

    EXPECT_EQ(json[QStringLiteral("PictureList")].toArray(),
              QJsonArray({drive + QStringLiteral("P/b.jpg"), drive + QStringLiteral("P/a.gif")}));
    EXPECT_EQ(json[QStringLiteral("MusicList")].toArray(), QJsonArray({drive + QStringLiteral("song.mp3")}));
    EXPECT_EQ(json[QStringLiteral("WebList")].toArray(), QJsonArray({QStringLiteral("http://a/")}));
    // Lists with no section in the file come out empty, not missing.
    EXPECT_TRUE(json[QStringLiteral("FlashList")].toArray().isEmpty());
    EXPECT_TRUE(json[QStringLiteral("VideoList")].toArray().isEmpty());

    // Any write by the tool, even a temp file left behind, makes this fail.
    EXPECT_EQ(Snapshot(tree.Path()), before);
}

// The installed program stands for the user's own saver, as when it runs;
// --help is for people, not JSON.
TEST(CatalogueTool, TheInstalledProgramIsTheUsersOwnSaver)
{
    TTempTree tree;
    tree.Write(QStringLiteral("Photos/a.jpg"), "x");
    // The user's settings file sits in the tree's config home, and its picture folder is given as
    // a plain path, not a drive path.
    tree.Write(QStringLiteral("config/imagesaver/imagesaver.002"),
               "[Pictures]\n" + QFile::encodeName(tree.Path(QStringLiteral("Photos/"))) + "=1\n");
    // An empty file is enough, because the tool is expected to treat a path ending in
    // usr/bin/imagesaver as the user's own saver.
    tree.Write(QStringLiteral("usr/bin/imagesaver"), "");
    // Standard output and standard error are joined because --help may print to either.
    const auto run = [](const QStringList& arguments) {
        QProcess tool;
        tool.start(QStringLiteral(IMAGESAVER_BINARY_DIR "/bin/imagesaver-catalogue"), arguments);
        EXPECT_TRUE(tool.waitForFinished(60000));
        return std::make_pair(tool.exitCode(), tool.readAllStandardOutput() + tool.readAllStandardError());
    };
    const auto [status, output] = run({tree.Path(QStringLiteral("usr/bin/imagesaver"))});
    ASSERT_EQ(status, 0) << output.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(output).object();
    // The settings path is the one in the config home, not a .002 file beside the program.
    EXPECT_EQ(json[QStringLiteral("SettingsPath")].toString(), tree.Path(QStringLiteral("config/imagesaver/imagesaver.002")));
    EXPECT_EQ(json[QStringLiteral("PictureList")].toArray(), QJsonArray({tree.Path(QStringLiteral("Photos/a.jpg"))}));

    EXPECT_EQ(run({QStringLiteral("--help")}).first, 0);
    EXPECT_TRUE(run({QStringLiteral("--help")}).second.startsWith("Usage: imagesaver-catalogue PATH\n"));
    // An unknown option and a missing path both exit with status 2, unlike --help's 0.
    for (const QStringList& wrong : {QStringList{QStringLiteral("--bogus")}, QStringList{}})
        EXPECT_EQ(run(wrong).first, 2);
}

}  // namespace imagesaver::settings
