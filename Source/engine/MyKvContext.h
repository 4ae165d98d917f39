#pragma once

#include <cstdint>
#include <string>

#include "platform/Context.h"

class TKvEditorFactory;

// The button chosen in the message window; mcNone when its countdown ran out.
enum TKvMessageChoice : std::uint8_t {
  mcNone = 0,
  mcCancel = 1,
  mcOK = 2,
  mcRestart = 3,
  mcExit = 4,
};

// What the message window is set up with before it is shown.
struct TKvMessageRequest {
  std::string Text;
  // Length of the countdown; 0 or less: no time-out.
  int Seconds = 0;
  bool DisableCancel = false;
  bool DisableRestart = false;
  bool DisableExit = false;
  bool StayOnTop = false;
  // Minimise every window of the desktop before the window is made; an error doing so is raised
  // before any window exists.
  bool MinimizeAllWindows = false;
};

// The modal windows that actions show while they run. The desktop implements them on widgets;
// tests script them. Both run a nested message loop until the window closes.
class IKvUiPort {
 public:
  virtual ~IKvUiPort() = default;
  // Returns when the user has closed the alarm window.
  virtual void ShowAlarm() = 0;
  virtual TKvMessageChoice ShowMessage(const TKvMessageRequest& Request) = 0;
};

// What every engine object is built with. It must outlive every item and planner made with it.
struct TKvContext {
  const TContext& Platform;
  // Editor windows by type ID; none when running without a GUI.
  const TKvEditorFactory* Editors = nullptr;
  // None when running without a GUI.
  IKvUiPort* Ui = nullptr;
};
