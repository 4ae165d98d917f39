#include "desktop/editors/ActionRebootForm.h"

TForm_ActionReboot::TForm_ActionReboot(QWidget* Parent)
    : TForm_ActionExitWindows("Force applications to close upon reboot", Parent) {}
