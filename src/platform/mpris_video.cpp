/*
 * Decides whether an MPRIS player is showing a film by trying, in order, the suffix of the playing
 * URL's path, then its host, then the player's bus name and Identity. The first check that matches
 * decides the answer. A player that matches no check is taken as music. Every text is lowered
 * before it is compared, and Listed matches only whole entries.
 */
#include "platform/mpris_video.h"

#include <QFileInfo>
#include <QUrl>

namespace imagesaver::platform {

namespace {

const char* const kVideoSuffixes[] = {"mp4", "m4v", "mkv", "webm", "avi", "mov", "mpg", "mpeg", "ogv", "wmv",
                                      "flv", "ts", "m2ts", "mts", "3gp", "vob", "divx", "rmvb", "asf"};
const char* const kAudioSuffixes[] = {"mp3", "ogg", "oga", "opus", "flac", "wav", "m4a", "aac", "wma", "ape",
                                      "mka", "aiff", "aif", "mid", "midi", "alac", "wv", "mpc"};
// Players that play films and nothing else.
const char* const kVideoPlayers[] = {"totem", "celluloid", "haruna", "dragonplayer", "kodi", "smplayer", "showtime",
                                     "kaffeine", "videos"};
// Sites whose pages play films; a browser playing anything else is taken as
// music (a browser playing a film asks the session to stay awake itself).
const char* const kVideoSites[] = {"youtube.com", "youtu.be", "vimeo.com", "twitch.tv", "netflix.com",
                                   "dailymotion.com", "primevideo.com", "disneyplus.com", "max.com", "hulu.com",
                                   "tv.apple.com", "peertube"};

// Exact, case-sensitive match against each entry, so callers pass lowered text. An empty value
// matches nothing, because no entry is empty.
template <std::size_t N>
bool Listed(const char* const (&list)[N], const QString& value)
{
    for (const char* entry : list) {
        if (value == QLatin1String(entry))
            return true;
    }
    return false;
}

}  // namespace

bool MprisPlaysVideo(const QString& busName, const QString& identity, const QString& url)
{
    const QUrl address(url);
    const QString suffix = QFileInfo(address.path()).suffix().toLower();
    if (Listed(kVideoSuffixes, suffix))
        return true;
    if (Listed(kAudioSuffixes, suffix))
        return false;
    const QString host = address.host().toLower();
    for (const char* site : kVideoSites) {
        const QString name = QLatin1String(site);
        // The contains test alone already decides the match, so "m.youtube.com" counts, and so
        // does any host that carries "peertube" in its name.
        if (host == name || host.endsWith(QLatin1Char('.') + name) || host.contains(name))
            return true;
    }
    // org.mpris.MediaPlayer2.NAME or org.mpris.MediaPlayer2.NAME.instanceN
    const QString player = busName.section(QLatin1Char('.'), 3, 3).toLower();
    const QString shown = identity.toLower();
    // For "org.mpris.MediaPlayer2.totem.instance2", section 3 is "totem". The bus name only has to
    // contain a known name, but the Identity must equal one once lowered.
    for (const char* known : kVideoPlayers) {
        if (player.contains(QLatin1String(known)) || shown == QLatin1String(known))
            return true;
    }
    // No suffix, site or player pointed to a film, so the player is taken as playing music.
    return false;
}

}  // namespace imagesaver::platform
