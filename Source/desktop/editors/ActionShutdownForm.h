#pragma once

#include "desktop/editors/ActionExitWindowsForm.h"

// The editor of the Shutdown action.
class TForm_ActionShutdown : public TForm_ActionExitWindows {
  Q_OBJECT

 public:
  explicit TForm_ActionShutdown(QWidget* Parent = nullptr);
};
