#pragma once

#include "desktop/editors/ActionSuspendForm.h"

// The editor of the Sleep action.
class TForm_ActionSleep : public TForm_ActionSuspend {
  Q_OBJECT

 public:
  explicit TForm_ActionSleep(QWidget* Parent = nullptr);
};
