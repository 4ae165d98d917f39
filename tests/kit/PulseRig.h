#pragma once

#include <sys/types.h>

#include <string>

// A private sound server for one test process: pulseaudio with a single null output named
// "kvnull" (the default output), reached through a socket in a folder of its own, with its own
// home and runtime folders and no bus. The constructor points PULSE_SERVER at it (the
// destructor restores it), so every client of the process talks to the rig and never to the
// machine's server. The server dies with the test process if that crashes.
// Failures to start raise std::runtime_error with the server's own output.
class TPulseRig {
 public:
  TPulseRig();
  ~TPulseRig();
  TPulseRig(const TPulseRig&) = delete;
  TPulseRig& operator=(const TPulseRig&) = delete;

  // The process-wide rig, made on first use and torn down at exit.
  static TPulseRig& Shared();

  // "unix:" and the socket's path.
  const std::string& Server() const { return FServer; }
  const std::string& Dir() const { return FDir; }

  // The null output's mute, through pactl.
  bool OutputMuted();
  void SetOutputMuted(bool Muted);
  // The playback streams the server has now.
  int PlaybackStreams();

  // pactl with the arguments against the rig; raises std::runtime_error when it fails.
  std::string Pactl(const std::string& Arguments);

 private:
  std::string FDir, FServer, FOldServer;
  bool FHadServer = false;
  pid_t FPid = -1;
};
