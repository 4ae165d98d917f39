#pragma once

#include "desktop/editors/ActionExitWindowsForm.h"

// The editor of the Logoff action.
class TForm_ActionLogoff : public TForm_ActionExitWindows {
  Q_OBJECT

 public:
  explicit TForm_ActionLogoff(QWidget* Parent = nullptr);
};
