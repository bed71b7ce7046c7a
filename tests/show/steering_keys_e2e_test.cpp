// The steering keys end to end: the real program on the suite's X server,
// driven with xdotool, in each kind of show that has a window of its own
// (XScreenSaver's window and the preview belong to their host, whose input
// the show never sees: show_e2e_test checks that keys end nothing there).
#include "show_e2e_fixture.h"

#include <QRegularExpression>

namespace {

using namespace show_e2e;

const QColor kGreen(30, 160, 60);
const QColor kYellow(240, 200, 40);

class SteeringKeys : public ShowEndToEnd {
protected:
    // Three pictures in list order: red, green, yellow.
    QStringList Pictures()
    {
        QStringList paths{dir_.filePath("red.png")};
        for (const auto& [name, colour] : {std::pair{"green.png", kGreen}, std::pair{"yellow.png", kYellow}}) {
            QImage picture(640, 480, QImage::Format_RGB32);
            picture.fill(colour);
            EXPECT_TRUE(picture.save(dir_.filePath(name)));
            paths << dir_.filePath(name);
        }
        return paths;
    }

    QColor Middle()
    {
        const QSize screen = ScreenSize();
        return RootPixel(QPoint(screen.width() / 2, screen.height() / 2));
    }
    bool Shows(const QColor& colour) { return WaitUntil([&] { return Middle() == colour; }, kPatientMs); }

    QString HiddenList() const
    {
        QFile file(dir_.filePath("state/imagesaver/hidden.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

// key → what happens, per kind of show: a one-run show (settings on the
// command line), the user's own saver with "Keys steer the show" ticked and
// unticked, and a saver package (whose file has no such key).
TEST_F(SteeringKeys, KeysSteerOnlyTheShowsThatAskForIt)
{
    struct Case {
        const char* Name;
        QStringList Arguments;
        QStringList Settings;
        bool Steer;
    };
    const Case cases[] = {
        {"one-run", {"--in-order", "--interval", "60", "--speed", "5"}, {}, true},
        {"own saver ticked", {"/s"}, {"KeysSteerShow=1"}, true},
        {"own saver unticked", {"/s"}, {"KeysSteerShow=0"}, false},
        {"package", {"/s"}, {}, false},
    };
    const QStringList pictures = Pictures();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteSettings(c.Settings + QStringList{"ImageInterval=60", "EffectSpeed=5", "RandomImage=0"}, pictures);
        QFile::remove(dir_.filePath("state/imagesaver/hidden.txt"));
        QProcess* show = Start(c.Arguments, {"XDG_STATE_HOME=" + dir_.filePath("state")});
        ASSERT_TRUE(FindWindow("Screen Show"));
        ASSERT_TRUE(Shows(kPictureColour));
        if (!c.Steer) {
            XdoTool({"key", "space"});
            EXPECT_TRUE(Ends(show)) << "any key ends the show";
            continue;
        }
        XdoTool({"key", "Right"});
        EXPECT_TRUE(Shows(kGreen));
        XdoTool({"key", "Next"});  // Page Down
        EXPECT_TRUE(Shows(kYellow));
        XdoTool({"key", "Left"});
        EXPECT_TRUE(Shows(kGreen));
        XdoTool({"key", "Prior"});  // Page Up
        EXPECT_TRUE(Shows(kPictureColour));
        XdoTool({"key", "Left"});
        EXPECT_TRUE(StillRunning(show, 500));
        EXPECT_EQ(Middle(), kPictureColour) << "nothing older: the show stays";

        XdoTool({"key", "space"});
        XdoTool({"key", "Right"});
        EXPECT_TRUE(Shows(kGreen)) << "steps while paused";

        // The information line darkens the top left corner's background.
        const QPoint corner(ScreenSize().height() / 54 + 6, ScreenSize().height() / 54 + 6);
        EXPECT_EQ(RootPixel(corner), kBackgroundColour);
        XdoTool({"key", "i"});
        EXPECT_TRUE(WaitUntil([&] { return RootPixel(corner) != kBackgroundColour; }, kPatientMs));
        XdoTool({"key", "i"});
        EXPECT_TRUE(WaitUntil([&] { return RootPixel(corner) == kBackgroundColour; }, kPatientMs));

        // H hides the green picture for good and moves on.
        XdoTool({"key", "h"});
        EXPECT_TRUE(WaitUntil([&] { return HiddenList().contains(pictures[1] + '\n'); }, kPatientMs)) << HiddenList().toStdString();
        EXPECT_TRUE(WaitUntil([&] { return Middle() != kGreen; }, kPatientMs));
        for (int i = 0; i < 4; ++i) {
            XdoTool({"key", "Right"});
            EXPECT_TRUE(WaitUntil([&] { return Middle() == kPictureColour || Middle() == kYellow; }, kPatientMs));
            EXPECT_TRUE(StillRunning(show, 300));
            EXPECT_NE(Middle(), kGreen);
        }
        EXPECT_TRUE(QFileInfo::exists(pictures[1])) << "the photo itself stays";

        XdoTool({"key", "Escape"});
        EXPECT_TRUE(Ends(show)) << "Escape ends it as always";
    }
}

// On a portrait pair the keys answer for both photos: I describes each
// photo above its own half, H hides the two of them, and the show moves on.
TEST_F(SteeringKeys, InformationAndHidingTakeBothPhotosOfAPair)
{
    QStringList pictures;
    for (const auto& [name, colour, size] : {std::tuple{"left.png", kGreen, QSize(300, 600)},
                                             std::tuple{"right.png", kYellow, QSize(300, 600)},
                                             std::tuple{"wide.png", kPictureColour, QSize(640, 480)}}) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(dir_.filePath(name)));
        pictures << dir_.filePath(name);
    }
    WriteSettings({"ImageInterval=60", "EffectSpeed=5", "RandomImage=0"}, pictures);
    QProcess* show = Start({"--in-order", "--interval", "60", "--speed", "5", "--layout", "pairs"},
                           {"XDG_STATE_HOME=" + dir_.filePath("state")});
    ASSERT_TRUE(FindWindow("Screen Show"));
    const QSize screen = ScreenSize();
    // The two 300-pixel-wide portraits meet either side of a gap in the middle.
    const int middle = screen.height() / 2, gap = screen.width() / 48;
    ASSERT_TRUE(WaitUntil([&] {
        return RootPixel(QPoint(screen.width() / 2 - gap / 2 - 150, middle)) == kGreen
               && RootPixel(QPoint(screen.width() / 2 + gap / 2 + 150, middle)) == kYellow;
    }, kPatientMs)) << "the pair";

    // Each half's top left corner darkens under its own information line.
    const int unit = std::max(8, screen.height() / 54);
    const QPoint corners[] = {{unit + 6, unit + 6}, {screen.width() / 2 + unit + 6, unit + 6}};
    const QColor before[] = {RootPixel(corners[0]), RootPixel(corners[1])};
    XdoTool({"key", "i"});
    EXPECT_TRUE(WaitUntil([&] { return RootPixel(corners[0]) != before[0] && RootPixel(corners[1]) != before[1]; },
                          kPatientMs));
    XdoTool({"key", "i"});
    EXPECT_TRUE(WaitUntil([&] { return RootPixel(corners[0]) == before[0] && RootPixel(corners[1]) == before[1]; },
                          kPatientMs));

    XdoTool({"key", "h"});
    EXPECT_TRUE(WaitUntil([&] {
        return HiddenList().contains(pictures[0] + '\n') && HiddenList().contains(pictures[1] + '\n');
    }, kPatientMs)) << HiddenList().toStdString();
    EXPECT_FALSE(HiddenList().contains(pictures[2]));
    EXPECT_TRUE(Shows(kPictureColour)) << "moves on";
    for (int i = 0; i < 3; ++i) {
        XdoTool({"key", "Right"});
        EXPECT_TRUE(StillRunning(show, 300));
        EXPECT_TRUE(Shows(kPictureColour));
    }
    XdoTool({"key", "Escape"});
    EXPECT_TRUE(Ends(show));
}

// A hidden photo stays out of the next show too; a show whose photos are
// all hidden says it has nothing to show rather than showing them.
TEST_F(SteeringKeys, HiddenPhotosStayOutOfLaterShows)
{
    const QStringList pictures = Pictures();
    WriteSettings({"ImageInterval=1", "EffectSpeed=5", "RandomImage=0"}, pictures);
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("state/imagesaver")));
    QFile list(dir_.filePath("state/imagesaver/hidden.txt"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write((pictures[0] + "\n" + pictures[2] + "\n").toUtf8());
    list.close();
    QProcess* show = Start({"/s"}, {"XDG_STATE_HOME=" + dir_.filePath("state")});
    ASSERT_TRUE(FindWindow("Screen Show"));
    ASSERT_TRUE(Shows(kGreen));
    // The one picture left goes on to itself every second, and some styles
    // pass through the background on the way: anything but the hidden two.
    for (int i = 0; i < 12; ++i) {
        QThread::msleep(200);
        const QColor middle = Middle();
        EXPECT_NE(middle, kPictureColour) << "a hidden picture is shown";
        EXPECT_NE(middle, kYellow) << "a hidden picture is shown";
    }
    XdoTool({"key", "a"});
    EXPECT_TRUE(Ends(show));
}

}  // namespace
