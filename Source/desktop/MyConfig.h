#pragma once

#include <cstdint>
#include <string>

#include "platform/Clock.h"
#include "web/WebSettings.h"

class TIniFile;

// The program's settings: one variable per key of the settings file, named after the key (those
// of the WebInterface and Protection sections carry the section name in front), each starting at
// its default. One table in MyConfig.cpp gives each its section, key, type and default, and the
// order of the file. Written only on the GUI thread; other threads read GetWebSettings() instead.

// [General]
extern bool AlwaysOnTop;
extern bool MinimizeOnEventsStart;
extern bool MinimizeOnProgramLaunch;
extern bool StartEventsOnProgramLaunch;
extern bool MinimizeOnCloseClick;
extern bool StopOnSuspendAndRestartOnWakeUp;
extern bool ShowTrayMessages;
extern bool HideTrayIcon;
extern bool AppOnlyOneInstance;
extern bool IncreaseTablesFontSize;
// [Positions]: -1 and the empty text mean "not stored".
extern std::int32_t MainPosX;
extern std::int32_t MainPosY;
extern std::int32_t MainWidth;
extern std::int32_t MainHeight;
extern std::string EventsListColumnWidths;
extern std::string ActionsListColumnWidths;
// [WebInterface]
extern bool WebInterfaceEnabled;
extern std::string WebInterfaceIP;
extern std::uint16_t WebInterfacePort;
extern std::string WebInterfaceUsername;
extern std::string WebInterfacePassword;  // MD5 text; empty = no password
extern bool WebInterfaceAllowCmdExec;
// [Protection]
extern bool ProtectionEnabled;
extern std::string ProtectionPassword;  // MD5 text; empty = the empty password

// Every variable back to its default.
void ResetSettingsToDefaults();
// The default of Variable, one of the variables above.
template <class T>
T SettingDefault(const T& Variable);

// Every key in table order. A missing key, and for numbers a value that is not a whole number,
// leaves the variable as it is.
void ReadSettings(const TIniFile& Ini);
// Every key in table order: a key already there keeps its place, a missing one is appended.
void WriteSettings(TIniFile& Ini);

// Reads the settings file when there is one, then publishes the web settings. An unreadable file
// leaves the variables as they are (one line on stderr says why). Run once at start-up, it first
// removes the temporaries that saves cut short by a kill left in the settings and presets folders.
void LoadSettings();
// Writes the variables into the settings file, keeping what else it holds (comments excepted),
// atomically with mode 0600. False when that failed: the file on disk is then untouched and one
// line on stderr says why.
bool SaveSettings();

// The program's full file name, resolved once.
std::string GetProgramFileName();
// The settings file: the program's file name up to its last "." plus ".ini", in the folder of
// GetConfigFolder(). Resolved once.
std::string GetSettingsFileName();
// Where the settings file and the presets live: $KORVANE_CONFIG_DIR when set; else the program's
// folder when the settings file stands there and neither belongs to someone else nor is writable
// by group or others; else $XDG_CONFIG_HOME/korvane.
std::string GetConfigFolder();
// The presets folder, "Presets" in the settings folder; created with mode 0700 by its writer.
std::string GetPresetsFolder();
// Replaces the program's file name and forgets the resolved names (start-up and tests).
void SetProgramFileName(const std::string& FileName);

// Autorun is an autostart entry of the user's desktop whose command is the program's file name.
std::string GetAutorunFileName();
// True when the entry exists, is not hidden and runs exactly the program's file name, letters
// compared without regard to ASCII case. Never raises.
bool IsAutorunEnabled();
// True writes the entry, raising Exception on failure; false removes it and never raises.
void SetAutorun(bool Enable);

std::string GetVersionString();
// A file the program ships (the help page, the version history): beside the program file in
// the build tree, else in the installed data folder beside its bin folder. The first when
// neither exists, so that a warning names where it was looked for.
std::string FindProgramDataFile(const std::string& Name);
TDateTime GetBuildDate();

// GUI thread: makes the current WebInterface variables the snapshot of GetWebSettings().
void PublishWebSettings();
