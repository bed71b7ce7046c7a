#include "platform/platform_start.h"

#include "platform/debug_log.h"

#include <QtGlobal>

#include <cstdlib>

namespace imagesaver::platform {

namespace {

// Qt's message handler is a plain function, so what it forwards to has to
// live outside it.
QtMessageHandler handlerBefore = nullptr;

void EndOnPlatformFailure(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        DebugLog("session", QStringLiteral("the display could not be opened: %1; ending").arg(message));
        std::_Exit(1);
    }
    if (handlerBefore != nullptr)
        handlerBefore(type, context, message);
}

}  // namespace

void BeginQuietPlatformStart()
{
    handlerBefore = qInstallMessageHandler(EndOnPlatformFailure);
}

void EndQuietPlatformStart()
{
    qInstallMessageHandler(handlerBefore);
    handlerBefore = nullptr;
}

}  // namespace imagesaver::platform
