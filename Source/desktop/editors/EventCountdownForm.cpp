/*
 * Sets up the shared time editor with hours up to 9999.
 */
#include "desktop/editors/EventCountdownForm.h"

TForm_EventCountdown::TForm_EventCountdown()
    : TEventTimeForm("Countdown:", 9999, TWrapRule::AnyOvershoot) {}
