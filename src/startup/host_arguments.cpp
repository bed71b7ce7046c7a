/*
 * Scans a show's arguments for the forms hosts use to name a window. HostWindowForm classifies one
 * argument; HostWindowFromArguments walks them in order, returns the first id that parses, and
 * falls back to the environment's window only if a root form appeared. HostIsSettingsPreview
 * repeats that walk with no environment window, so only the window-id forms can make it true.
 */
#include "startup/host_arguments.h"

#include "platform/x11_window.h"

namespace imagesaver::startup {

namespace {

const QLatin1String kWindowIdJoined("--window-id=");

}  // namespace

THostWindowForm HostWindowForm(const QString& argument)
{
    if (argument == QLatin1String("-window-id") || argument == QLatin1String("--window-id"))
        return THostWindowForm::WindowIdNext;
    if (argument.startsWith(kWindowIdJoined))
        return THostWindowForm::WindowIdJoined;
    if (argument == QLatin1String("-root") || argument == QLatin1String("--root"))
        return THostWindowForm::Root;
    return THostWindowForm::None;
}

std::optional<std::uint32_t> HostWindowFromArguments(const QStringList& arguments,
                                                     std::optional<std::uint32_t> environmentWindow)
{
    bool root = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        std::optional<std::uint32_t> id;
        switch (HostWindowForm(argument)) {
        case THostWindowForm::WindowIdNext:
            // An id that does not parse is not skipped: it is read as an
            // argument of its own.
            if (i + 1 < arguments.size())
                id = platform::ParseX11WindowId(arguments.at(i + 1));
            break;
        case THostWindowForm::WindowIdJoined:
            id = platform::ParseX11WindowId(argument.mid(kWindowIdJoined.size()));
            break;
        case THostWindowForm::Root:
            root = true;
            break;
        case THostWindowForm::None:
            break;
        }
        // The first id that parses wins, even when -root came earlier. An id that fails to parse
        // leaves the scan going, so a later form can still supply one.
        if (id)
            return id;
    }
    if (root && environmentWindow)
        return environmentWindow;
    return std::nullopt;
}

bool HostIsSettingsPreview(const QStringList& arguments)
{
    return HostWindowFromArguments(arguments, std::nullopt).has_value();
}

}  // namespace imagesaver::startup
