/*
 * Looks for a playing or paused player by listing the session bus names, keeping those with the
 * player prefix and reading one property from each until one qualifies.
 */
#include "platform/MediaPlayers.h"

#include <QDBusConnection>
#include <string>

#include "platform/DBusCall.h"

bool SessionBusAvailable() {
  return QDBusConnection::sessionBus().isConnected();
}

bool AnyMediaPlayerActive(int TimeoutMs) {
  const std::string Prefix = "org.mpris.MediaPlayer2.";
  for (const auto& Name : DBusListNames(TDBusBus::Session, TimeoutMs)) {
    // A name shorter than the prefix compares unequal too, so it is skipped.
    if (Name.compare(0, Prefix.size(), Prefix) != 0)
      continue;
    auto Status = DBusGetProperty(TDBusBus::Session, Name, "/org/mpris/MediaPlayer2",
                                  "org.mpris.MediaPlayer2.Player", "PlaybackStatus", TimeoutMs);
    // No answer in time counts as stopped: the next player is asked.
    if (!Status || !std::holds_alternative<std::string>(*Status))
      continue;
    const auto& S = std::get<std::string>(*Status);
    if (S == "Playing" || S == "Paused")
      return true;
  }
  return false;
}
