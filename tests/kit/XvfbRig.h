#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// A private X server for one test process: Xvfb on a display it picks itself, with DISPLAY
// pointing at it while the rig lives, and optionally openbox as the window manager.
// Both are ended, and DISPLAY restored, when the rig is destroyed.
class TXvfbRig {
 public:
  struct TOptions {
    int Width = 1024;
    int Height = 768;
    bool WindowManager = false;
  };

  TXvfbRig();
  explicit TXvfbRig(const TOptions& Options);
  ~TXvfbRig();
  TXvfbRig(const TXvfbRig&) = delete;
  TXvfbRig& operator=(const TXvfbRig&) = delete;

  // ":N"
  const std::string& Display() const { return DisplayName; }
  int DisplayNumber() const { return Number; }

  // Starts openbox and returns once it owns the window-manager selection of screen 0.
  void StartWindowManager();
  // Ends openbox and returns once the selection is free again.
  void StopWindowManager();
  bool HasWindowManager() const { return WmPid > 0; }

  // Ends the server and the manager but keeps the display number taken until the rig goes, so
  // that no other test's server answers under the same name meanwhile (tests run side by side).
  // False when another server took the number first.
  bool StopServerHoldingDisplay();

 private:
  void StartServer(const TOptions& Options);
  bool WmSelectionOwned() const;
  bool WaitForManagedProbe() const;

  pid_t XvfbPid = -1;
  pid_t WmPid = -1;
  int Number = -1;
  std::string DisplayName;
  std::string HeldLock;
  std::optional<std::string> OldDisplay;
};
