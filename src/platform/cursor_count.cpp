#include "platform/cursor_count.h"

#include <QCursor>
#include <QGuiApplication>

namespace imagesaver::platform {

namespace {

int displayCount = 0;
bool blankCursorSet = false;

// Keeps the application-wide override cursor in step with the count. The
// override stack is touched once per change of visibility, never per call,
// so a long run of hide calls needs a single restore.
void ApplyVisibility()
{
    const bool wantBlank = displayCount < 0;
    if (wantBlank == blankCursorSet || QGuiApplication::instance() == nullptr)
        return;
    if (wantBlank)
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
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
