#pragma once
// The real program on a real X server (the suite runs under Xvfb): a saver
// folder is made in a temporary folder with a link to the built program
// named after the saver, and the show is driven with xdotool.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "../support/wait_until.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <csignal>
#include <functional>
#include <optional>
#include <vector>

namespace show_e2e {

const QColor kPictureColour(200, 30, 40);
const QColor kBackgroundColour(0, 0, 255);  // stored as 0x00BBGGRR = 0xFF0000

using test_support::kPatientMs;
using test_support::WaitUntil;

inline int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

class ShowEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr)
            GTEST_SKIP() << "no X display";
        XSetErrorHandler(IgnoreXErrors);
        PrepareSaver();
    }

    // The saver folder: the program linked as TestSaver, a red picture and
    // default settings.
    void PrepareSaver()
    {
        ASSERT_TRUE(dir_.isValid());
        program_ = QStringLiteral(IMAGESAVER_BINARY_DIR "/bin/imagesaver");
        ASSERT_TRUE(QFileInfo::exists(program_)) << program_.toStdString();
        ASSERT_TRUE(QDir().mkpath(dir_.filePath("run")));
        QFile::setPermissions(dir_.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(QDir().mkpath(dir_.filePath("config")));

        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(kPictureColour);
        ASSERT_TRUE(picture.save(dir_.filePath("red.png")));
        ASSERT_TRUE(QFile::link(program_, dir_.filePath("TestSaver")));
        WriteSettings({});
    }

    void TearDown() override
    {
        for (QProcess* process : processes_) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
            delete process;
        }
        for (Window window : windows_)
            XDestroyWindow(display_, window);
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }

    // The saver's settings file; `extra` lines go to section "Set", the
    // pictures (the red one by default) to "Pictures", `sections` after them.
    void WriteSettings(const QStringList& extra, const QStringList& pictures = {},
                       const QByteArray& sections = {})
    {
        QFile file(dir_.filePath("TestSaver.002"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The first line of a key counts: the extra lines go first.
        QByteArray text = "[Set]\n";
        for (const QString& line : extra)
            text += line.toUtf8() + '\n';
        text += "ImageInterval=1\nEffectSpeed=1\nBackgroundColor=16711680\nPlayMusic=0\n";
        text += "[Pictures]\n";
        for (const QString& picture : pictures.isEmpty() ? QStringList{dir_.filePath("red.png")} : pictures)
            text += picture.toUtf8() + "=1\n";
        file.write(text + sections);
    }

    // Starts the saver. Its output goes to the test's own when `errorFile`
    // is empty, else both its channels go to that file.
    QProcess* Start(const QStringList& arguments, const QStringList& extraEnvironment = {},
                    const QString& errorFile = {}, const QString& program = {})
    {
        auto* process = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", dir_.filePath("run"));
        environment.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
        environment.insert("IMAGESAVER_DEBUG", "1");
        environment.remove("QT_QPA_PLATFORM");
        for (const QString& entry : extraEnvironment)
            environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
        process->setProcessEnvironment(environment);
        if (errorFile.isEmpty()) {
            process->setProcessChannelMode(QProcess::ForwardedChannels);
        } else {
            process->setProcessChannelMode(QProcess::MergedChannels);
            process->setStandardOutputFile(errorFile);
        }
        process->start(program.isEmpty() ? dir_.filePath("TestSaver") : program, arguments);
        EXPECT_TRUE(process->waitForStarted(kPatientMs));
        processes_.push_back(process);
        return process;
    }

    // True when the process ended by itself in time, cleanly (exit code 0,
    // no crash: under the sanitizers a finding aborts the program).
    static bool Ends(QProcess* process, int timeoutMs = kPatientMs)
    {
        if (process->state() != QProcess::NotRunning && !process->waitForFinished(timeoutMs))
            return false;
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
        return true;
    }

    // True when the process is still running after `ms`; otherwise says how
    // it ended.
    static ::testing::AssertionResult StillRunning(QProcess* process, int ms)
    {
        if (!process->waitForFinished(ms) && process->state() == QProcess::Running)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "ended: exit code " << process->exitCode()
                                             << (process->exitStatus() == QProcess::CrashExit ? " (crashed)" : "");
    }

    // xdotool's output (empty on failure).
    static QString XdoTool(const QStringList& arguments)
    {
        QProcess tool;
        tool.start("xdotool", arguments);
        tool.waitForFinished(kPatientMs);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    std::optional<Window> FindWindow(const QString& title)
    {
        std::optional<Window> found;
        WaitUntil([&] {
            const QString ids = XdoTool({"search", "--onlyvisible", "--name", "^" + title + "$"});
            if (ids.isEmpty())
                return false;
            found = ids.split('\n').front().toULong();
            return true;
        }, kPatientMs);
        return found;
    }

    // With IMAGESAVER_SCREENSHOT_DIR set, each grab is kept there unless
    // `keep` is false (polling).
    QImage Grab(Window window, QRect area, bool keep = true)
    {
        XImage* image = XGetImage(display_, window, area.x(), area.y(), area.width(), area.height(), AllPlanes, ZPixmap);
        if (image == nullptr)
            return QImage();
        QImage result(area.size(), QImage::Format_RGB32);
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                result.setPixel(x, y, 0xFF000000u | static_cast<QRgb>(XGetPixel(image, x, y)));
        XDestroyImage(image);
        const QByteArray folder = qgetenv("IMAGESAVER_SCREENSHOT_DIR");
        if (keep && !folder.isEmpty()) {
            const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
            result.save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("%1-%2.png").arg(name).arg(++shots_)));
        }
        return result;
    }

    QSize ScreenSize() const
    {
        return QSize(DisplayWidth(display_, DefaultScreen(display_)), DisplayHeight(display_, DefaultScreen(display_)));
    }

    QColor RootPixel(QPoint point)
    {
        const QImage image = Grab(DefaultRootWindow(display_), QRect(point, QSize(1, 1)));
        return image.isNull() ? QColor() : image.pixelColor(0, 0);
    }

    // Waits until the whole screen shows the picture in its middle and the
    // background colour in its corner.
    bool ShowsPicture()
    {
        const QSize screen = ScreenSize();
        return WaitUntil([&] {
            return RootPixel(QPoint(screen.width() / 2, screen.height() / 2)) == kPictureColour
                   && RootPixel(QPoint(5, 5)) == kBackgroundColour;
        }, kPatientMs);
    }

    Window CreateHostWindow(QSize size)
    {
        const int screen = DefaultScreen(display_);
        const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 50, 60, size.width(),
                                                  size.height(), 0, 0, WhitePixel(display_, screen));
        XStoreName(display_, window, "Host");
        XMapWindow(display_, window);
        XSync(display_, False);
        windows_.push_back(window);
        return window;
    }

    void DestroyHostWindow(Window window)
    {
        XDestroyWindow(display_, window);
        XSync(display_, False);
        std::erase(windows_, window);
    }

    std::vector<Window> Children(Window window)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::vector<Window> result;
        if (XQueryTree(display_, window, &root, &parent, &children, &count) != 0 && children != nullptr) {
            result.assign(children, children + count);
            XFree(children);
        }
        return result;
    }

    QSize WindowSize(Window window)
    {
        XWindowAttributes attributes = {};
        if (XGetWindowAttributes(display_, window, &attributes) == 0)
            return QSize();
        return QSize(attributes.width, attributes.height);
    }

    bool HasState(Window window, const char* name)
    {
        const Atom wanted = XInternAtom(display_, name, False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_STATE", False), 0, 64, False,
                               XA_ATOM, &type, &format, &count, &remaining, &data) == Success && data != nullptr) {
            const Atom* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i)
                found = found || atoms[i] == wanted;
            XFree(data);
        }
        return found;
    }

    Display* display_ = nullptr;
    QTemporaryDir dir_;
    QString program_;
    std::vector<QProcess*> processes_;
    std::vector<Window> windows_;
    int shots_ = 0;
};

}  // namespace show_e2e
