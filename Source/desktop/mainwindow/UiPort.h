#pragma once

#include <functional>

#include "desktop/dialogs/AlarmForm.h"
#include "engine/MyKvContext.h"

class QDialog;

// The actions' modal windows on widgets: each call makes its window, shows it modally with no
// owner, and frees it once it has closed. GUI thread only.
class TDesktopUiPort : public IKvUiPort {
 public:
  // The windows' timers and clock come from Context, which must outlive the port.
  explicit TDesktopUiPort(const TContext& Context);

  void ShowAlarm() override;
  TKvMessageChoice ShowMessage(const TKvMessageRequest& Request) override;

  // Minimises every window of the desktop; raises without a display. Replaceable by tests.
  std::function<void()> MinimizeAll;
  // How the alarm window rings. Replaceable by tests.
  TForm_Alarm::TSound AlarmSound;
  // Called with each window once it is set up, just before it is shown. For tests.
  std::function<void(QDialog& Window)> OnShowing;

 private:
  const TContext& Context;
};
