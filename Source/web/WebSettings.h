#pragma once

#include <cstdint>
#include <memory>
#include <string>

// What the web server's threads read: a copy of the web interface's settings taken on the GUI
// thread. A request takes it once and keeps it for the whole request.
struct TWebSettings {
  bool Enabled = false;
  std::string IP;
  std::uint16_t Port = 0;
  std::string Username;
  std::string Password;  // MD5 text; empty = no password
  bool AllowCmdExec = false;
};

// GUI thread: makes Settings the snapshot.
void PublishWebSettings(TWebSettings Settings);
// Any thread: the last published snapshot (an empty one, with no address, before the first).
std::shared_ptr<const TWebSettings> GetWebSettings();
