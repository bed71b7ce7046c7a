#include "show/host_arguments.h"

#include "platform/x11_window.h"

std::optional<std::uint32_t> HostWindowFromArguments(const QStringList& arguments,
                                                     std::optional<std::uint32_t> environmentWindow)
{
    bool root = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("-window-id") || argument == QLatin1String("--window-id")) {
            if (i + 1 < arguments.size()) {
                if (std::optional<std::uint32_t> id = imagesaver::platform::ParseX11WindowId(arguments.at(i + 1)))
                    return id;
            }
        } else if (argument.startsWith(QLatin1String("--window-id="))) {
            if (std::optional<std::uint32_t> id = imagesaver::platform::ParseX11WindowId(argument.mid(12)))
                return id;
        } else if (argument == QLatin1String("-root") || argument == QLatin1String("--root")) {
            root = true;
        }
    }
    if (root && environmentWindow)
        return environmentWindow;
    return std::nullopt;
}

bool HostIsSettingsPreview(const QStringList& arguments)
{
    return HostWindowFromArguments(arguments, std::nullopt).has_value();
}
