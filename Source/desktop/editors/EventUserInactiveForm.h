#pragma once

#include "desktop/editors/EventTimeForm.h"

// The editor of the User Inactive event.
class TForm_EventUserInactive : public TEventTimeForm {
  Q_OBJECT

 public:
  TForm_EventUserInactive();
};
