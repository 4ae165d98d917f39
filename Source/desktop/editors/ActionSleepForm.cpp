#include "desktop/editors/ActionSleepForm.h"

TForm_ActionSleep::TForm_ActionSleep(QWidget* Parent) : TForm_ActionSuspend(Parent) {}
