#pragma once
#include <QString>

namespace imagesaver::platform {

// A machine-readable record of the show's timing, for scripts/show-timing.sh.
// With IMAGESAVER_TIMING=FILE set, every event is appended to FILE as one
// line: wall-clock seconds with microseconds, the event's name, then its
// details ("1765612800.123456 transition-begin style=12 frames=25 delay=30").
// Wall-clock time lets a script compare the show's events with its own
// (the moment it sent a key or a signal). Safe to call from any thread.

bool TimingTraceEnabled();
void TimingTrace(const char* event, const QString& details = QString());

}  // namespace imagesaver::platform
