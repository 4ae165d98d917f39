#pragma once

#include <cstdint>
#include <string>

#include "system/MyModulesText.h"

// Power and logon control. Every routine runs on the caller's thread (the GUI thread in the
// program) and reports failure only through its result; none raises.

// No Windows version class (WindowsVersion, IsWinNT, IsVistaOrLater) is kept: on this system
// every version test of these routines would take its newest branch, so only that one is built.

// The flags of the shutdown, reboot and log-off requests.
inline constexpr std::uint32_t EWX_LOGOFF = 0;
inline constexpr std::uint32_t EWX_SHUTDOWN = 1;
inline constexpr std::uint32_t EWX_REBOOT = 2;
inline constexpr std::uint32_t EWX_FORCE = 4;
inline constexpr std::uint32_t EWX_POWEROFF = 8;

// The system's own authorisation decides each request, so there is nothing to enable.
bool EnableShutdownPrivilege();
// With EWX_FORCE taken away: EWX_SHUTDOWN and/or EWX_POWEROFF power off, EWX_REBOOT restarts,
// EWX_LOGOFF logs this program's session off; any other combination is refused (False). True
// when the system accepted the request. Only a log-off heeds EWX_FORCE: without it the desktop's
// session manager is asked, so the applications can save their work, and the session is ended
// outright only when no session manager answers.
bool ShutdownWindows(std::uint32_t Flags);
// Hibernates or suspends. ForceCritical and DisableWakeEvent have no counterpart per request
// on this system and are ignored.
bool SuspendSystem(bool Hibernate, bool ForceCritical, bool DisableWakeEvent);
// Asks the session's screen locker to lock; True once the request is accepted.
bool LockWorkstationNow();
// Switches the display off through DPMS; False where DPMS or the display is missing.
bool TurnOffMonitor();
// Starts the desktop's screen saver.
bool StartScreenSaver();
// True only when the mains line is known to be off.
bool IsOnBattery();
// 0 to 100, or -1 when the charge is unknown or cannot be read.
std::int32_t GetBatteryPercent();
// The folder of the screen-saver programs, without a trailing "/"; "" when there is none.
std::string GetSystemDir();
// Appends the full path of every screen-saver program (an executable regular file) of that
// folder, in the order the folder lists them; List is not cleared first.
void GetScreenSaverFiles(TStringsArray& List);
