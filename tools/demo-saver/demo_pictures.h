#pragma once
#include <QImage>
#include <QString>

// Pictures drawn from code, so the demo needs no downloaded images.
QImage DrawHills(int width, int height);
QImage DrawRings(int width, int height);
QImage DrawWaves(int width, int height);
QImage DrawMosaic(int width, int height);
QImage DrawNightSky(int width, int height);
QImage DrawStripes(int width, int height);

// Writes a GIF with giflib (Qt reads GIF but cannot write it). Colours are
// reduced to one 256-entry palette first. Returns false on failure.
bool WriteGif(const QImage& image, const QString& path);
