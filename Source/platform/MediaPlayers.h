#pragma once

// The media players of the session bus (the desktop's media-player interface).

// True when the session bus connects.
bool SessionBusAvailable();

// True when some player on the session bus reports that it is playing or paused. Each question
// has TimeoutMs to be answered; a player that does not answer in time counts as stopped, and so
// does everything without a session bus.
bool AnyMediaPlayerActive(int TimeoutMs = 500);
