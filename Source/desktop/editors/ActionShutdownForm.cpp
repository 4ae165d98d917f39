#include "desktop/editors/ActionShutdownForm.h"

TForm_ActionShutdown::TForm_ActionShutdown(QWidget* Parent)
    : TForm_ActionExitWindows("Force applications to close upon shutdown", Parent) {}
