// The show hides the pointer on real Wayland compositors (headless mutter and
// KWin; the headless sway here has no pointer). What the compositor is told
// is read from the program's own Wayland log (WAYLAND_DEBUG=1): each
// wl_pointer.set_cursor request it sends, with the cursor surface or nil.
#include "show_e2e_fixture.h"

#include "../support/headless_compositor.h"

#include <QRegularExpression>

#include <iostream>

namespace {

using namespace show_e2e;
using Kind = HeadlessCompositor::Kind;

class WaylandCursor : public ShowEndToEnd, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override
    {
        const QString missing = HeadlessCompositor::Missing(GetParam());
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is needed";
        compositor_ = std::make_unique<HeadlessCompositor>(GetParam());
        ASSERT_TRUE(compositor_->ready) << "see " << compositor_->LogPath().toStdString();
        PrepareSaver();
    }
    void TearDown() override
    {
        ShowEndToEnd::TearDown();
        compositor_.reset();
    }

    QByteArray Log() const
    {
        QFile file(dir_.filePath("wayland.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // What the log says of the pointer and the window, to tell why.
    std::string PointerLines() const
    {
        QByteArray lines;
        for (const QByteArray& line : Log().split('\n'))
            if (line.contains("wl_pointer") || line.contains("xdg_toplevel") || line.contains("wl_seat"))
                lines += line + '\n';
        return lines.toStdString();
    }

    std::unique_ptr<HeadlessCompositor> compositor_;
};

TEST_P(WaylandCursor, TheCompositorIsGivenTheHiddenCursorWhenThePointerEntersTheShow)
{
    const QProcessEnvironment client = compositor_->ClientEnvironment(dir_.filePath("run"));
    QStringList environment{"WAYLAND_DEBUG=1", "DISPLAY="};
    for (const char* name : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS"})
        environment << QString::fromLatin1(name) + "=" + client.value(name);
    QProcess* show = Start({"/s"}, environment, dir_.filePath("wayland.log"));

    // The pointer is moved until it enters the show's window.
    // (An event the program had no more use for is logged as "discarded".)
    const QRegularExpression entered(R"(^\[\s*[\d.]+\]\s+wl_pointer@\d+\.enter\()", QRegularExpression::MultilineOption);
    ASSERT_TRUE(WaitUntil([&] {
        compositor_->MovePointer(3, 2);
        return entered.match(QString::fromLatin1(Log())).hasMatch();
    }, kPatientMs)) << "the pointer never entered the show:\n" << PointerLines();

    // The show answers the pointer's entry with its cursor.
    const QRegularExpression setCursor(R"(-> wl_pointer@\d+\.set_cursor\(\d+, (\S+),)");
    int withImage = 0, withNothing = 0;
    WaitUntil([&] {
        withImage = withNothing = 0;
        for (auto it = setCursor.globalMatch(QString::fromLatin1(Log())); it.hasNext();)
            (it.next().captured(1) == "nil" ? withNothing : withImage) += 1;
        return withImage >= 1;
    }, kPatientMs);
    std::cout << "[ figure ] " << HeadlessCompositor::KindName(GetParam()).toStdString()
              << ": set_cursor requests with a cursor image " << withImage << ", with none " << withNothing
              << std::endl;
    EXPECT_GE(withImage, 1) << "the compositor was never given the show's cursor:\n" << PointerLines();

    ::kill(static_cast<pid_t>(show->processId()), SIGTERM);
    EXPECT_TRUE(Ends(show));
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandCursor, ::testing::Values(Kind::Mutter, Kind::KWin),
                         [](const auto& info) { return HeadlessCompositor::KindName(info.param).toStdString(); });

}  // namespace
