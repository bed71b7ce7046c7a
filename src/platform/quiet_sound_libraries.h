#pragma once

namespace imagesaver::platform {

// The sound libraries below Qt Multimedia and the decoder module write their
// complaints straight to the terminal: ALSA on every failed device probe (a
// machine without a sound card gets a dozen lines per track), OpenAL Soft
// when GStreamer tries it next. The show is silent about failures, so their
// messages go to the debug log instead (ALSA) or are switched off unless
// debugging (OpenAL Soft). Call once, before any sound is played.
void QuietSoundLibraries();

}  // namespace imagesaver::platform
