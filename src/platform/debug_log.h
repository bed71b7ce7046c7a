#pragma once
#include <QString>

namespace imagesaver::platform {

// The show reports no failure to the user. A developer who wants to know why
// a picture or a track was skipped sets IMAGESAVER_DEBUG=1 and reads stderr.

bool DebugLogEnabled();
// Writes "imagesaver[area]: message" to stderr when the log is enabled.
void DebugLog(const char* area, const QString& message);

}  // namespace imagesaver::platform
