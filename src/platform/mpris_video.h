#pragma once
// Whether a media player that says over MPRIS that it plays shows a film
// (the saver waits) or plays music (the saver starts, unless the user asked
// it not to while music plays). MPRIS has no field for this, so the answer
// comes from what the player is and what it plays.

#include <QString>

namespace imagesaver::platform {

// `busName` is the player's org.mpris.MediaPlayer2.* name, `identity` its
// Identity property, `url` the xesam:url of the playing track (may be empty).
bool MprisPlaysVideo(const QString& busName, const QString& identity, const QString& url);

}  // namespace imagesaver::platform
