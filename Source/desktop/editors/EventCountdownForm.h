#pragma once

#include "desktop/editors/EventTimeForm.h"

// The editor of the Countdown event.
class TForm_EventCountdown : public TEventTimeForm {
  Q_OBJECT

 public:
  TForm_EventCountdown();
};
