#include "desktop/editors/ActionLogoffForm.h"

TForm_ActionLogoff::TForm_ActionLogoff(QWidget* Parent)
    : TForm_ActionExitWindows("Force applications to close upon logoff", Parent) {}
