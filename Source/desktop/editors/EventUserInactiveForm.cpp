#include "desktop/editors/EventUserInactiveForm.h"

TForm_EventUserInactive::TForm_EventUserInactive()
    : TEventTimeForm("Inactive for:", 9999, TWrapRule::OneStep) {}
