/*
 * Sets up the shared time editor with hours 0..23.
 */
#include "desktop/editors/EventOnTimeForm.h"

TForm_EventOnTime::TForm_EventOnTime() : TEventTimeForm("Time of day:", 23, TWrapRule::OneStep) {}
