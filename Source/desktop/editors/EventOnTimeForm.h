#pragma once

#include "desktop/editors/EventTimeForm.h"

// The editor of the On Time event.
class TForm_EventOnTime : public TEventTimeForm {
  Q_OBJECT

 public:
  TForm_EventOnTime();
};
