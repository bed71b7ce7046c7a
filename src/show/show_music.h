#pragma once

// The show window's music: started when the show appears, cleared and
// stopped first thing when it closes. Without the music module in the build
// both do nothing.
void StartShowMusic();
void StopShowMusic();
