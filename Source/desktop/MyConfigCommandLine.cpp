#include "desktop/MyConfigCommandLine.h"

#include <exception>

#include "desktop/KorvaneApp.h"
#include "desktop/MyConfig.h"
#include "desktop/mainwindow/MainForm.h"
#include "engine/MyPresets.h"
#include "platform/ExceptionReporter.h"
#include "system/MyWindowMessages.h"

TCommandLine::TCommandLine(int Argc, char** Argv) {
  for (int I = 0; I < Argc && Argv[I] != nullptr; ++I)
    Args.emplace_back(Argv[I]);
}

std::string TCommandLine::ParamStr(std::size_t Index) const {
  return Index < Args.size() ? Args[Index] : std::string();
}

bool IsEarlySwitch(const TCommandLine& CommandLine) {
  const std::string Switch = CommandLine.ParamStr(1);
  return Switch == SwitchUninstall || Switch == SwitchAction;
}

void UninstallCleanup() {
  if (IsAutorunEnabled())
    SetAutorun(false);
}

std::optional<int> ProcessEarlyCommandLine(const TCommandLine& CommandLine,
                                           const TKvActions& ActionTypes,
                                           IExceptionReporter& Reporter) {
  const std::string Switch = CommandLine.ParamStr(1);
  if (Switch == SwitchUninstall) {
    UninstallCleanup();
    return 0;
  }
  if (Switch == SwitchAction) {
    // The operand only selects a type in the registry; it never reaches a shell.
    try {
      ExecuteActionByCaption(ActionTypes, CommandLine.ParamStr(2));
    } catch (...) {
      Reporter.Report(ExceptionText(std::current_exception()));
      return 1;
    }
    return 0;
  }
  return std::nullopt;
}

void ProcessLateCommandLine(const TCommandLine& CommandLine, TForm_Main& Form_Main) {
  if (CommandLine.ParamStr(1) != SwitchPreset)
    return;
  TKorvaneGlobals& Globals = Form_Main.Globals;
  try {
    // A missing preset loads nothing and the planner still starts with the project at hand;
    // one that cannot be read starts nothing, rather than the project it was meant to replace.
    Form_Main.Presets().LoadPreset(CommandLine.ParamStr(2));
  } catch (...) {
    Globals.Reporter.Report(ExceptionText(std::current_exception()));
    return;
  }
  Globals.Loop.PostMessage(Form_Main.Handle(), WM_STARTPLANNER);
}
