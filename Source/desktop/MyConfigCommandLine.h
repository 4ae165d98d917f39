#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/MyKvActions.h"

class IExceptionReporter;
class TForm_Main;

// The command-line switches, compared exactly (same case). Desktop shortcuts and the autostart
// entry run the program with them.
inline constexpr const char* SwitchUninstall = "/uninstall";
inline constexpr const char* SwitchAction = "/action";
inline constexpr const char* SwitchPreset = "/preset";

// The program's arguments as the system delivered them: the shell or the launcher has already
// split and unquoted them. Argument 0 is the program, argument 1 the switch, argument 2 its
// operand; further arguments are ignored.
class TCommandLine {
 public:
  TCommandLine() = default;
  explicit TCommandLine(std::vector<std::string> Arguments) : Args(std::move(Arguments)) {}
  // Copies argv, bytes unchanged. Taken before the application object exists, since that
  // removes the arguments it takes for its own options.
  TCommandLine(int Argc, char** Argv);

  // Argument Index; the empty text when there is none.
  std::string ParamStr(std::size_t Index) const;

 private:
  std::vector<std::string> Args;
};

// True for "/uninstall" and "/action", which end the program before any window exists.
bool IsEarlySwitch(const TCommandLine& CommandLine);

// Removes the autostart entry when it runs this program; anything else stays as it is.
void UninstallCleanup();

// "/uninstall" and "/action CAPTION". The latter runs a new action of the type with that caption,
// with its default settings, when the type may run directly, and nothing otherwise. Returns the
// code the program is to end with: 0, or 1 when the action raised (the error goes to Reporter).
// None, and nothing done, for every other command line. Reads no settings and creates no window.
std::optional<int> ProcessEarlyCommandLine(const TCommandLine& CommandLine,
                                           const TKvActions& ActionTypes,
                                           IExceptionReporter& Reporter);

// "/preset NAME-or-PATH": loads the preset into the main window's lists and posts the window
// WM_STARTPLANNER, also when no such preset exists. A preset that cannot be read is reported
// and nothing is started. Nothing for every other command line.
void ProcessLateCommandLine(const TCommandLine& CommandLine, TForm_Main& Form_Main);
