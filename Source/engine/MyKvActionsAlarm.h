#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/MyKvActions.h"

// The actions that show a window to the user while the run waits. The windows are reached
// through the context's UI port; without one (no GUI) neither action shows anything.

// Shows the alarm window, ringing, until the user closes it. No settings, no editor.
class TKvActionAlarm : public TKvActionObject {
 public:
  explicit TKvActionAlarm(const TKvContext& Context);

  std::unique_ptr<TKvActionObject> Create() const override;
  void Execute(TKvActionResult& Outcome) override;
};

// Shows a text with a countdown; the button the user presses decides how the run goes on.
class TKvActionMessage : public TKvActionObject {
 public:
  explicit TKvActionMessage(const TKvContext& Context);

  // Line breaks are kept as CR LF, as the settings text has always stored them.
  std::string Text;
  // Length of the countdown; 0 or less: the window waits for a button.
  std::int32_t Seconds = 10;
  bool MinimizeAllWindows = true;
  bool DisableRestart = false;
  bool DisableCancel = false;
  bool DisableExit = false;
  bool StayOnTop = false;

  std::string GetDescription() const override;
  std::unique_ptr<TKvActionObject> Create() const override;
  // Cancel, Restart and Exit set the outcome; OK and a countdown that ran out leave it.
  void Execute(TKvActionResult& Outcome) override;
  // The text and the countdown are moved by hand: the memo breaks lines with LF, and the
  // countdown shows as minutes and seconds.
  void ConfigToEditor() override;
  std::vector<TKvField> Fields() override;
  void EditorToConfig() override;
};

// Line breaks of a text: CR LF and lone CRs become LF (for the widgets), or every break becomes
// CR LF (for the settings text).
std::string LineBreaksToLF(const std::string& S);
std::string LineBreaksToCRLF(const std::string& S);
