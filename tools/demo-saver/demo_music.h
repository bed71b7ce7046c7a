#pragma once
#include <QString>

// Writes a short, loopable tune as a 16-bit mono WAV file.
bool WriteDemoTune(const QString& path, int seconds);
