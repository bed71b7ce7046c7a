#include "platform/cursor_count.h"

#include "platform/display_session.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>

namespace imagesaver::platform {

namespace {

int displayCount = 0;
bool blankCursorSet = false;

// The cursor that hides the pointer. Qt's Wayland platform (6.4) sends the
// compositor nothing for Qt::BlankCursor while the pointer has no cursor
// image of the program's yet, which is the case when the show's window is
// the first the pointer meets: the compositor's arrow stays over the show.
// A fully transparent cursor image is sent like any other, and hides it.
QCursor HiddenCursor()
{
    if (CurrentDisplaySession() != TDisplaySession::dsWayland)
        return QCursor(Qt::BlankCursor);
    QPixmap transparent(1, 1);
    transparent.fill(Qt::transparent);
    return QCursor(transparent, 0, 0);
}

// Keeps the application-wide override cursor in step with the count. The
// override stack is touched once per change of visibility, never per call,
// so a long run of hide calls needs a single restore.
void ApplyVisibility()
{
    const bool wantBlank = displayCount < 0;
    if (wantBlank == blankCursorSet || QGuiApplication::instance() == nullptr)
        return;
    if (wantBlank)
        QGuiApplication::setOverrideCursor(HiddenCursor());
    else
        QGuiApplication::restoreOverrideCursor();
    blankCursorSet = wantBlank;
}

}  // namespace

int ShowCursorCount(bool show)
{
    displayCount += show ? 1 : -1;
    ApplyVisibility();
    return displayCount;
}

int CursorDisplayCount()
{
    return displayCount;
}

void ResetCursorCount()
{
    displayCount = 0;
    ApplyVisibility();
}

}  // namespace imagesaver::platform
