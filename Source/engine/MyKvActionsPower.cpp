#include "engine/MyKvActionsPower.h"

#include <cstdint>
#include <vector>

#include "system/MyModulesPower.h"
#include "system/MyModulesShell.h"
#include "system/MyModulesWindows.h"

namespace {

// String resources
constexpr const char* SLock = "Lock Workstation";
constexpr const char* SMonitor = "Turn Off Monitor";
constexpr const char* SScreenSaver = "Screen Saver";
constexpr const char* SForce = "Force";
constexpr const char* SNotForced = "Not forced";
constexpr const char* SForceCritical = "Force critical";
constexpr const char* SDisableWakeEvent = "Disable wake event";
constexpr const char* SUseSystemScreenSaver = "Use system screen saver";
constexpr const char* SUseCustom = "Use custom";

constexpr const char* KeyForce = "Force";
constexpr const char* KeyDisableWakeEvent = "DisableWakeEvent";
constexpr const char* KeyUseCustom = "UseCustom";
constexpr const char* KeyCustomPath = "CustomPath";

// The editors' controls.
constexpr const char* CheckBox_Force = "CheckBox_Force";
constexpr const char* CB_Force = "CB_Force";
constexpr const char* CB_DisableWakeEvent = "CB_DisableWakeEvent";
constexpr const char* RB_UseCustom = "RB_UseCustom";
constexpr const char* RB_UseSystem = "RB_UseSystem";
constexpr const char* CB_ScreenSavers = "CB_ScreenSavers";

// The monitor and the screen saver wait this long, handling messages, so that the input that
// started them (a click, a key) is over before the display goes dark.
constexpr std::uint32_t DisplayPauseMs = 500;

// Tells a screen-saver program to draw full screen on the root window instead of opening a window
// of its own.
constexpr const char* ScreenSaverRootArgument = "-root";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shutdown, Reboot and Logoff

TKvActionExitWindows::TKvActionExitWindows(const TKvContext& AContext,
                                           const TKvExitWindowsType& Type)
    : TKvActionObject(AContext, Type.ID, Type.Caption, true, true), Flags(Type.Flags) {}

std::vector<TKvField> TKvActionExitWindows::Fields() {
  return {TKvField::Check(KeyForce, Force, CheckBox_Force)};
}

std::string TKvActionExitWindows::GetDescription() const {
  return Force ? SForce : SNotForced;
}

void TKvActionExitWindows::Execute(TKvActionResult&) {
  // The result is not used: a refused request is silent.
  (void)ShutdownWindows(Force ? Flags | EWX_FORCE : Flags);
}

// ---------------------------------------------------------------------------------------------
// Lock Workstation

TKvActionLock::TKvActionLock(const TKvContext& AContext)
    : TKvActionObject(AContext, "Lock", SLock, true, false) {}

std::unique_ptr<TKvActionObject> TKvActionLock::Create() const {
  return std::make_unique<TKvActionLock>(Context);
}

void TKvActionLock::Execute(TKvActionResult&) {
  (void)LockWorkstationNow();
}

// ---------------------------------------------------------------------------------------------
// Sleep and Hibernate

TKvActionSuspend::TKvActionSuspend(const TKvContext& AContext, const TKvSuspendType& Type)
    : TKvActionObject(AContext, Type.ID, Type.Caption, true, false), Hibernate(Type.Hibernate) {}

std::vector<TKvField> TKvActionSuspend::Fields() {
  return {TKvField::Check(KeyForce, Force, CB_Force),
          TKvField::Check(KeyDisableWakeEvent, DisableWakeEvent, CB_DisableWakeEvent)};
}

std::string TKvActionSuspend::GetDescription() const {
  std::string Text;
  if (Force)
    Text = SForceCritical;
  if (DisableWakeEvent) {
    if (!Text.empty())
      Text += ", ";
    Text += SDisableWakeEvent;
  }
  return Text;
}

void TKvActionSuspend::Execute(TKvActionResult&) {
  (void)SuspendSystem(Hibernate, Force, DisableWakeEvent);
}

// ---------------------------------------------------------------------------------------------
// Turn Off Monitor

TKvActionMonitor::TKvActionMonitor(const TKvContext& AContext)
    : TKvActionObject(AContext, "Monitor", SMonitor, true, false) {}

std::unique_ptr<TKvActionObject> TKvActionMonitor::Create() const {
  return std::make_unique<TKvActionMonitor>(Context);
}

void TKvActionMonitor::Execute(TKvActionResult&) {
  DelayWithMessages(Context.Platform.Loop, DisplayPauseMs);
  (void)TurnOffMonitor();
}

// ---------------------------------------------------------------------------------------------
// Screen Saver

TKvActionScreenSaver::TKvActionScreenSaver(const TKvContext& AContext)
    : TKvActionObject(AContext, "ScreenSaver", SScreenSaver, true, false) {}

std::vector<TKvField> TKvActionScreenSaver::Fields() {
  return {TKvField::Radio(KeyUseCustom, UseCustom, RB_UseCustom, RB_UseSystem),
          TKvField::Text(KeyCustomPath, CustomPath, CB_ScreenSavers)};
}

std::string TKvActionScreenSaver::GetDescription() const {
  if (!UseCustom)
    return SUseSystemScreenSaver;
  return std::string(SUseCustom) + ": " + CustomPath;
}

std::unique_ptr<TKvActionObject> TKvActionScreenSaver::Create() const {
  return std::make_unique<TKvActionScreenSaver>(Context);
}

void TKvActionScreenSaver::Execute(TKvActionResult&) {
  DelayWithMessages(Context.Platform.Loop, DisplayPauseMs);
  if (!UseCustom) {
    (void)StartScreenSaver();
    return;
  }
  // The path stays one argument whatever it holds; it is never part of a command line that is
  // split again. An empty path names no program, so nothing starts.
  (void)RunProcess(std::vector<std::string>{CustomPath, ScreenSaverRootArgument}, false);
}
