#pragma once
// Feeds a player an endless, non-seekable stream: the given MP3 bytes over and
// over, so the decoder is always ahead of whatever output takes the sound.
#include <QByteArray>

#include <cstdint>
#include <memory>

#include "music/mpeg_player.h"

inline void PlayEndlessly(imagesaver::music::TMPEGPlayer& player, const QByteArray& bytes)
{
    auto offset = std::make_shared<qsizetype>(0);
    player.SetFromStream(true);
    player.OnOpenStream = [](bool& nonseekable, void*&) { nonseekable = true; };
    player.OnReadStream = [bytes, offset](void*, void* buffer, std::int32_t wanted, std::int32_t& got,
                                          bool& res) {
        got = wanted;
        for (std::int32_t i = 0; i < got; ++i)
            static_cast<char*>(buffer)[i] = bytes[(*offset + i) % bytes.size()];
        *offset += got;
        res = true;
    };
}
