#pragma once
#include <QString>

namespace imagesaver::platform {

// A base folder of the XDG specification: the variable's value when it holds
// an absolute path (relative ones are to be ignored), else the home folder's
// default, e.g. XdgBaseFolder("XDG_CONFIG_HOME", "/.config"). Not created.
QString XdgBaseFolder(const char* variable, const char* defaultUnderHome);

}  // namespace imagesaver::platform
