#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "desktop/KorvaneApp.h"
#include "desktop/MyConfig.h"
#include "desktop/MyConfigCommandLine.h"
#include "desktop/dialogs/ErrorBox.h"
#include "desktop/mainwindow/MainForm.h"
#include "platform/DisplayProbe.h"

namespace {

bool HasEnv(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value != nullptr && *Value != '\0';
}

// The platform plugin, unless the user chose one.
void ChoosePlatform(const TCommandLine& CommandLine) {
  if (HasEnv("QT_QPA_PLATFORM"))
    return;
  // Scripts run from cron, over ssh or after the logout may have no display, or one whose
  // server has gone; one action or the uninstall needs none, and Qt would abort without it.
  if (IsEarlySwitch(CommandLine) && !X11DisplayAnswers() &&
      (HasEnv("DISPLAY") || !WaylandDisplayAnswers())) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return;
  }
  // Under XWayland the X11 layers (window lists, idle time, capture, stay-on-top) need xcb.
  if (HasEnv("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "xcb");
}

// The program file, resolved once before anything can change the working folder.
void ResolveProgramFileName(const char* Argv0) {
  if (!GetProgramFileName().empty() || Argv0 == nullptr)
    return;
  std::error_code Ignored;
  SetProgramFileName(std::filesystem::absolute(Argv0, Ignored).string());
}

}  // namespace

int main(int argc, char** argv) {
  const TCommandLine CommandLine(argc, argv);
  ResolveProgramFileName(argc > 0 ? argv[0] : nullptr);
  ChoosePlatform(CommandLine);

  // Qt sees the program's name only: it would take "-reverse" and the like for its own options.
  int QtArgc = 1;
  char ProgramName[] = "korvane";
  char* QtArgv[] = {argc > 0 ? argv[0] : ProgramName, nullptr};
  TErrorBoxReporter Reporter;
  TKorvaneApplication App(QtArgc, QtArgv, Reporter);
  App.setApplicationName("Korvane");
  App.setDesktopFileName("korvane");
  App.setQuitOnLastWindowClosed(false);

  int Code = 0;
  {
    TKorvaneGlobals Globals(Reporter);

    // Without a screen nobody could answer the error box of a failing action; it would wait
    // for ever.
    if (IsEarlySwitch(CommandLine) && QGuiApplication::platformName() == "offscreen")
      Reporter.SetQuiet(true);
    if (const std::optional<int> EarlyCode =
            ProcessEarlyCommandLine(CommandLine, Globals.ActionTypes, Reporter))
      return *EarlyCode;

    Globals.InstallTerminationHandlers();
    if (!Globals.CreateWindows())
      return 0;
    ProcessLateCommandLine(CommandLine, *Globals.Form_Main);
    // A way out taken in a box of the late command line ends the program here; the windows'
    // destruction saves the state.
    if (!Globals.Form_Main->ExitRequested()) {
      Globals.Form_Main->ShowMainForm();
      Code = App.exec();
    }
    Globals.DestroyWindows();
  }
  return Code;
}
