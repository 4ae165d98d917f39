#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/Clock.h"

// Sound, mute and dial-up. The routines run on the GUI thread and report failure only through
// their result; none raises. One sound plays at a time: a new one ends the one playing.

// The program's own wave by name, without regard to case ("ALARM"): a complete wave file image,
// made on first use and kept for the program's lifetime. nullptr for any other name.
std::shared_ptr<const std::string> FindWaveResource(const std::string& Name);

// Plays the program's wave Name. With Wait, returns once it has been heard and never loops;
// else returns at once, repeating it until StopSound when Loop is set. False, and silence, when
// there is no such wave or it cannot be played.
bool PlayWaveResource(const std::string& Name, bool Wait, bool Loop);
// Plays a wave file, waiting for its end with Wait. False, and silence (never a default sound),
// when the file is missing, is no wave, or no sound output is there.
bool PlaySoundFile(const std::string& FileName, bool Wait);
// Ends whatever the program is playing, a loop included.
bool StopSound();

// Mutes or unmutes the sound server's default output. False also when it was so already.
bool SetMuteCoreAudio(bool Mute);
bool SetMasterMute(bool Mute);

// At most this many dial-up connections are hung up; with more, none is.
inline constexpr std::size_t MaxDialUpConnections = 8;

// Hangs up every active dial-up connection in order, stopping at the first that fails, then
// waits a second on Clock (a plain sleep, also when there was none) so that they have time to
// close. False at once, with no wait, when the connections cannot be listed or there are more
// than MaxDialUpConnections; False after the wait when a hang-up failed.
bool HangUpAllConnections(IClock& Clock);
