// The main window's main menu, tray menu, and the presets and actions submenus.
//
// Until they are built the menus stay empty.

#include "desktop/MainForm.h"

void TForm_Main::SetupMenus() {}

void TForm_Main::RebuildPresetsMenu() {}

void TForm_Main::RebuildActionsMenu() {}
