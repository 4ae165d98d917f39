#pragma once

#include "desktop/editors/ActionExitWindowsForm.h"

// The editor of the Reboot action.
class TForm_ActionReboot : public TForm_ActionExitWindows {
  Q_OBJECT

 public:
  explicit TForm_ActionReboot(QWidget* Parent = nullptr);
};
