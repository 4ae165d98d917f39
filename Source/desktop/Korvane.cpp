#include <QApplication>

#include <cstdlib>

#include "desktop/ErrorBox.h"
#include "desktop/KorvaneApp.h"
#include "desktop/MainForm.h"

int main([[maybe_unused]] int argc, char** argv) {
  // Under XWayland the X11 layers (window lists, idle time, capture, stay-on-top) need xcb.
  if (std::getenv("DISPLAY") != nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr)
    qputenv("QT_QPA_PLATFORM", "xcb");

  // Qt sees the program's name only: it would take "-reverse" and the like for its own options.
  int QtArgc = 1;
  char* QtArgv[] = {argv[0], nullptr};
  TErrorBoxReporter Reporter;
  TKorvaneApplication App(QtArgc, QtArgv, Reporter);
  App.setApplicationName("Korvane");
  App.setDesktopFileName("korvane");
  App.setQuitOnLastWindowClosed(false);

  int Code = 0;
  {
    TKorvaneGlobals Globals(Reporter);
    Globals.InstallTerminationHandlers();
    if (!Globals.CreateWindows())
      return 0;
    Globals.Form_Main->ShowMainForm();
    Code = App.exec();
  }
  return Code;
}
