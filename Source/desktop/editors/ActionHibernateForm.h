#pragma once

#include "desktop/editors/ActionSuspendForm.h"

// The editor of the Hibernate action.
class TForm_ActionHibernate : public TForm_ActionSuspend {
  Q_OBJECT

 public:
  explicit TForm_ActionHibernate(QWidget* Parent = nullptr);
};
