// The real program on the X server that wraps the suite: a user opens the
// settings dialog, adds a folder of photos on the "Pictures & Music" page
// with its sub-folders, presses OK, and the show then shows those photos.
// IMAGESAVER_SCREENSHOT_DIR keeps the screenshots.
#include "../show/show_e2e_fixture.h"

namespace {

using show_e2e::kPatientMs;
using show_e2e::WaitUntil;

const QColor kPhotoColour(30, 160, 60);

class DialogEndToEnd : public show_e2e::ShowEndToEnd {
protected:
    // Clicks at a point of `window` given in the window's coordinates.
    void ClickAt(Window window, QPoint point)
    {
        XdoTool({"mousemove", "--window", QString::number(window), QString::number(point.x()),
                 QString::number(point.y())});
        XdoTool({"click", "1"});
    }

    QImage GrabWindow(Window window) { return Grab(window, QRect(QPoint(0, 0), WindowSize(window))); }
};

TEST_F(DialogEndToEnd, FolderAddedOnThePicturesPageIsShown)
{
    // A photo two levels down, as a PNG: only a folder added with every
    // format and its sub-folders finds it.
    const QString photos = dir_.filePath("Photos");
    ASSERT_TRUE(QDir().mkpath(photos + "/Trip"));
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(kPhotoColour);
    ASSERT_TRUE(photo.save(photos + "/Trip/beach.png"));
    WriteSettings({}, {dir_.filePath("missing.jpg")});
    // The saver folder is the user's Pictures folder, where the chooser opens.
    QFile userDirs(dir_.filePath("config/user-dirs.dirs"));
    ASSERT_TRUE(userDirs.open(QIODevice::WriteOnly));
    userDirs.write("XDG_PICTURES_DIR=\"" + QFile::encodeName(dir_.path()) + "\"\n");
    userDirs.close();

    QProcess* dialog = Start({});
    const std::optional<Window> form = FindWindow("Image Saver Setting");
    ASSERT_TRUE(form);
    // The dialog's own layout: the page's tab, then on it the sub-folder
    // choice and "Add Folder...".
    ClickAt(*form, QPoint(140, 107));
    ClickAt(*form, QPoint(52, 271));
    ClickAt(*form, QPoint(85, 248));
    const std::optional<Window> chooser = FindWindow("Add a folder of pictures");
    ASSERT_TRUE(chooser);
    // The folder's name, not its whole path: while the user types, the
    // chooser selects each existing folder a prefix of the text names, and
    // should its line lose the keyboard focus for a moment (a pop-up's grab
    // on a server with no window manager), it writes two such selections
    // back into the line as a quoted list. A lone name cannot become one.
    XdoTool({"windowfocus", "--sync", QString::number(*chooser)});
    XdoTool({"type", "--delay", "5", "Photos"});
    XdoTool({"key", "Return"});
    const bool chosen = WaitUntil([&] { return XdoTool({"search", "--onlyvisible", "--name", "^Add a folder of pictures$"}).isEmpty(); },
                                  kPatientMs);
    if (!chosen)
        Grab(DefaultRootWindow(display_), QRect(QPoint(0, 0), ScreenSize()));
    ASSERT_TRUE(chosen);
    // The count appears when the folder has been read.
    QThread::msleep(500);
    const QImage page = GrabWindow(*form);
    ASSERT_FALSE(page.isNull());
    ClickAt(*form, QPoint(301, 317));
    ASSERT_TRUE(Ends(dialog));

    QFile settings(dir_.filePath("TestSaver.002"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray written = settings.readAll();
    EXPECT_TRUE(written.contains(QFile::encodeName(photos) + "/=1")) << written.constData();
    EXPECT_TRUE(written.contains(QFile::encodeName(photos) + "/=all-formats subfolders")) << written.constData();

    Start({"/s"});
    const QSize screen = ScreenSize();
    EXPECT_TRUE(WaitUntil([&] {
        return RootPixel(QPoint(screen.width() / 2, screen.height() / 2)) == kPhotoColour
               && RootPixel(QPoint(5, 5)) == show_e2e::kBackgroundColour;
    }, kPatientMs));
    Grab(DefaultRootWindow(display_), QRect(QPoint(0, 0), screen));
}

}  // namespace
