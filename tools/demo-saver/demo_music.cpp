/*
 * Builds the tune as 16-bit samples at 22050 per second in memory, then puts a RIFF/WAVE header in
 * front of them and writes header and samples to the file in one piece.
 */
#include "demo_music.h"

#include <QFile>
#include <QtEndian>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// WAV header fields and samples are little-endian, so each value is converted to that order before
// its bytes are appended, whatever the machine's own order.
void PutU32(QByteArray& out, quint32 v)
{
    char bytes[4];
    qToLittleEndian(v, bytes);
    out.append(bytes, 4);
}

void PutU16(QByteArray& out, quint16 v)
{
    char bytes[2];
    qToLittleEndian(v, bytes);
    out.append(bytes, 2);
}

}  // namespace

bool WriteDemoTune(const QString& path, int seconds)
{
    constexpr int rate = 22050;
    // A slow arpeggio over four chords; each note fades so the loop is soft.
    const double chords[4][3] = {{261.63, 329.63, 392.00}, {220.00, 261.63, 329.63},
                                 {174.61, 220.00, 261.63}, {196.00, 246.94, 293.66}};
    // Four seconds give 88200 samples; each note lasts 22050 / 4 = 5512 samples, about a quarter
    // second.
    const int samples = rate * seconds;
    const int noteLength = rate / 4;
    std::vector<qint16> pcm(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        // The chord changes every 8 notes and cycles through the four; note % 3 picks the chord
        // tone, and notes 3 to 5 of every six are doubled in frequency, so note 4 plays chord[1] *
        // 2.
        const int note = i / noteLength;
        const double* chord = chords[(note / 8) % 4];
        const double frequency = chord[note % 3] * ((note % 6) >= 3 ? 2 : 1);
        // t restarts at each note, so the fade runs from 1 down to about exp(-1.5), roughly 0.22,
        // at the note's end; with the 0.08 low tone the value stays within 0.38, well inside the
        // 16-bit range.
        const double t = double(i % noteLength) / rate;
        const double envelope = std::exp(-t * 6.0);
        const double value = std::sin(2 * std::numbers::pi * frequency * t) * envelope * 0.3
                             + std::sin(2 * std::numbers::pi * chord[0] / 2 * i / rate) * 0.08;
        pcm[static_cast<std::size_t>(i)] = qint16(std::lround(value * 32767));
    }

    QByteArray out;
    const quint32 dataBytes = quint32(samples * 2);
    out.append("RIFF");
    PutU32(out, 36 + dataBytes);
    out.append("WAVEfmt ");
    PutU32(out, 16);
    PutU16(out, 1);  // PCM
    PutU16(out, 1);  // mono
    PutU32(out, rate);
    PutU32(out, rate * 2);
    PutU16(out, 2);
    PutU16(out, 16);
    out.append("data");
    PutU32(out, dataBytes);
    for (qint16 s : pcm)
        PutU16(out, quint16(s));

    QFile file(path);
    // True only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}
