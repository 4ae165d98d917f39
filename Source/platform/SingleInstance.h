#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/UniqueFd.h"

// The marker that tells one instance of the program from the next, and the channel through which
// a later instance asks the running ones to show themselves. Both live in a folder of the user's
// own: nothing there is reachable by other users, and every peer's uid is checked as well.

// The instance name as a file name: "/", "%" and control bytes are percent-encoded.
std::string InstanceFileStem(const std::string& Name);

// The folder of the per-user run-time files: $XDG_RUNTIME_DIR when it is a folder of this user
// that nobody else may write to, else $HOME/.cache/korvane (made with mode 0700 and checked the
// same way). Empty, with the reason in Error, when neither is usable.
std::string InstanceFolder(std::string* Error = nullptr);

// One instance's part in the marker "<folder>/<stem>.lock". Every live instance holds a shared
// flock on it; the first one to arrive found no holder. A short exclusive lock on
// "<stem>.guard" makes the test-and-take atomic between instances starting together.
class TInstanceLock {
 public:
  explicit TInstanceLock(const std::string& Name);
  // Leaves the marker, unless HoldUntilExit was called.
  ~TInstanceLock() = default;
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  // True when another instance held the marker already, and also when the marker could not be
  // taken at all (then Error says why).
  bool AnotherRunning() const { return FAnotherRunning; }
  const std::string& Error() const { return FError; }
  // The descriptor stays open until the process ends (it is close-on-exec, so children
  // started later do not inherit the marker).
  void HoldUntilExit();

 private:
  TUniqueFd Fd;
  bool FAnotherRunning = true;
  std::string FError;
};

// Listens on "<folder>/<stem>-<pid>.sock" for the request "SHOW\n" from processes of the same
// user. Create it on the GUI thread: OnShow runs there, from the Qt event loop, once per
// accepted request. Anything else (another uid, other bytes, more than a short line, no line
// within ReadTimeoutMs) is dropped without a call.
class TShowRequestListener {
 public:
  TShowRequestListener(const std::string& Name, std::function<void()> OnShow,
                       std::uint32_t ReadTimeoutMs = 1000);
  // Closes the socket and removes its file.
  ~TShowRequestListener();
  TShowRequestListener(const TShowRequestListener&) = delete;
  TShowRequestListener& operator=(const TShowRequestListener&) = delete;

  bool Listening() const;
  const std::string& Error() const;
  const std::string& SocketPath() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};

// Sends "SHOW\n" to every listening instance of Name but this process, each within TimeoutMs.
// A socket that refuses the connection belongs to an instance that has ended: its file is
// removed. Returns how many instances were sent the request.
int RequestShowInstances(const std::string& Name, std::uint32_t TimeoutMs = 500);
