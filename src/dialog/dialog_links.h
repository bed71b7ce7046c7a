#pragma once
#include <QString>
#include <QUrl>

namespace imagesaver::dialog {

// The address a link label may hand to the desktop's default handler.
// Link targets come from the settings file, which other people write, so
// only web and mail addresses are opened: "http:", "https:" and "mailto:"
// addresses, and a bare "www." address as "http://". Anything else (a file,
// a program, another scheme) gives an invalid QUrl and is never opened.
QUrl SafeLinkUrl(const QString& target);

}  // namespace imagesaver::dialog
