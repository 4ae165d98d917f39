#include "engine/MyKvActionsPower.h"

#include <cstdint>
#include <vector>

#include "engine/MyQueryStr.h"
#include "system/MyModulesPower.h"
#include "system/MyModulesShell.h"
#include "system/MyModulesWindows.h"

namespace {

// String resources
constexpr const char* SShutdown = "Shutdown";
constexpr const char* SReboot = "Reboot";
constexpr const char* SLogoff = "Logoff";
constexpr const char* SLock = "Lock Workstation";
constexpr const char* SSleep = "Sleep";
constexpr const char* SHibernate = "Hibernate";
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

std::string ForceDescription(bool Force) {
  return Force ? SForce : SNotForced;
}

std::string SuspendDescription(bool Force, bool DisableWakeEvent) {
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

void ExitWindows(bool Force, std::uint32_t Flags) {
  // The result is not used: a refused request is silent.
  (void)ShutdownWindows(Force ? Flags | EWX_FORCE : Flags);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shutdown

TKvActionShutdown::TKvActionShutdown(const TKvContext& AContext)
    : TKvActionObject(AContext, "Shutdown", SShutdown, true, true) {}

void TKvActionShutdown::SaveConfig(TQueryStr& Query) const {
  Query.WriteBool(KeyForce, Force);
}

void TKvActionShutdown::LoadConfig(const TQueryStr& Query) {
  Force = Query.ReadBool(KeyForce);
}

std::string TKvActionShutdown::GetDescription() const {
  return ForceDescription(Force);
}

std::unique_ptr<TKvActionObject> TKvActionShutdown::Create() const {
  return std::make_unique<TKvActionShutdown>(Context);
}

void TKvActionShutdown::Execute(TKvActionResult&) {
  ExitWindows(Force, EWX_SHUTDOWN | EWX_POWEROFF);
}

void TKvActionShutdown::ConfigToEditor() {
  if (IKvEditor* E = Editor())
    E->SetChecked(CheckBox_Force, Force);
}

void TKvActionShutdown::EditorToConfig() {
  if (IKvEditor* E = Editor())
    Force = E->GetChecked(CheckBox_Force);
}

// ---------------------------------------------------------------------------------------------
// Reboot

TKvActionReboot::TKvActionReboot(const TKvContext& AContext)
    : TKvActionObject(AContext, "Reboot", SReboot, true, true) {}

void TKvActionReboot::SaveConfig(TQueryStr& Query) const {
  Query.WriteBool(KeyForce, Force);
}

void TKvActionReboot::LoadConfig(const TQueryStr& Query) {
  Force = Query.ReadBool(KeyForce);
}

std::string TKvActionReboot::GetDescription() const {
  return ForceDescription(Force);
}

std::unique_ptr<TKvActionObject> TKvActionReboot::Create() const {
  return std::make_unique<TKvActionReboot>(Context);
}

void TKvActionReboot::Execute(TKvActionResult&) {
  ExitWindows(Force, EWX_REBOOT);
}

void TKvActionReboot::ConfigToEditor() {
  if (IKvEditor* E = Editor())
    E->SetChecked(CheckBox_Force, Force);
}

void TKvActionReboot::EditorToConfig() {
  if (IKvEditor* E = Editor())
    Force = E->GetChecked(CheckBox_Force);
}

// ---------------------------------------------------------------------------------------------
// Logoff

TKvActionLogoff::TKvActionLogoff(const TKvContext& AContext)
    : TKvActionObject(AContext, "Logoff", SLogoff, true, true) {}

void TKvActionLogoff::SaveConfig(TQueryStr& Query) const {
  Query.WriteBool(KeyForce, Force);
}

void TKvActionLogoff::LoadConfig(const TQueryStr& Query) {
  Force = Query.ReadBool(KeyForce);
}

std::string TKvActionLogoff::GetDescription() const {
  return ForceDescription(Force);
}

std::unique_ptr<TKvActionObject> TKvActionLogoff::Create() const {
  return std::make_unique<TKvActionLogoff>(Context);
}

void TKvActionLogoff::Execute(TKvActionResult&) {
  ExitWindows(Force, EWX_LOGOFF);
}

void TKvActionLogoff::ConfigToEditor() {
  if (IKvEditor* E = Editor())
    E->SetChecked(CheckBox_Force, Force);
}

void TKvActionLogoff::EditorToConfig() {
  if (IKvEditor* E = Editor())
    Force = E->GetChecked(CheckBox_Force);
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
// Sleep

TKvActionSleep::TKvActionSleep(const TKvContext& AContext)
    : TKvActionObject(AContext, "Sleep", SSleep, true, false) {}

void TKvActionSleep::SaveConfig(TQueryStr& Query) const {
  Query.WriteBool(KeyForce, Force);
  Query.WriteBool(KeyDisableWakeEvent, DisableWakeEvent);
}

void TKvActionSleep::LoadConfig(const TQueryStr& Query) {
  Force = Query.ReadBool(KeyForce);
  DisableWakeEvent = Query.ReadBool(KeyDisableWakeEvent);
}

std::string TKvActionSleep::GetDescription() const {
  return SuspendDescription(Force, DisableWakeEvent);
}

std::unique_ptr<TKvActionObject> TKvActionSleep::Create() const {
  return std::make_unique<TKvActionSleep>(Context);
}

void TKvActionSleep::Execute(TKvActionResult&) {
  (void)SuspendSystem(false, Force, DisableWakeEvent);
}

void TKvActionSleep::ConfigToEditor() {
  if (IKvEditor* E = Editor()) {
    E->SetChecked(CB_Force, Force);
    E->SetChecked(CB_DisableWakeEvent, DisableWakeEvent);
  }
}

void TKvActionSleep::EditorToConfig() {
  if (IKvEditor* E = Editor()) {
    Force = E->GetChecked(CB_Force);
    DisableWakeEvent = E->GetChecked(CB_DisableWakeEvent);
  }
}

// ---------------------------------------------------------------------------------------------
// Hibernate

TKvActionHibernate::TKvActionHibernate(const TKvContext& AContext)
    : TKvActionObject(AContext, "Hibernate", SHibernate, true, false) {}

void TKvActionHibernate::SaveConfig(TQueryStr& Query) const {
  Query.WriteBool(KeyForce, Force);
  Query.WriteBool(KeyDisableWakeEvent, DisableWakeEvent);
}

void TKvActionHibernate::LoadConfig(const TQueryStr& Query) {
  Force = Query.ReadBool(KeyForce);
  DisableWakeEvent = Query.ReadBool(KeyDisableWakeEvent);
}

std::string TKvActionHibernate::GetDescription() const {
  return SuspendDescription(Force, DisableWakeEvent);
}

std::unique_ptr<TKvActionObject> TKvActionHibernate::Create() const {
  return std::make_unique<TKvActionHibernate>(Context);
}

void TKvActionHibernate::Execute(TKvActionResult&) {
  (void)SuspendSystem(true, Force, DisableWakeEvent);
}

void TKvActionHibernate::ConfigToEditor() {
  if (IKvEditor* E = Editor()) {
    E->SetChecked(CB_Force, Force);
    E->SetChecked(CB_DisableWakeEvent, DisableWakeEvent);
  }
}

void TKvActionHibernate::EditorToConfig() {
  if (IKvEditor* E = Editor()) {
    Force = E->GetChecked(CB_Force);
    DisableWakeEvent = E->GetChecked(CB_DisableWakeEvent);
  }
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

void TKvActionScreenSaver::SaveConfig(TQueryStr& Query) const {
  Query.WriteBool(KeyUseCustom, UseCustom);
  Query.WriteString(KeyCustomPath, CustomPath);
}

void TKvActionScreenSaver::LoadConfig(const TQueryStr& Query) {
  UseCustom = Query.ReadBool(KeyUseCustom);
  CustomPath = Query.ReadString(KeyCustomPath);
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

void TKvActionScreenSaver::ConfigToEditor() {
  IKvEditor* E = Editor();
  if (!E)
    return;
  // The button that is to be ticked goes last, so clearing the other never leaves both clear.
  if (UseCustom) {
    E->SetChecked(RB_UseSystem, false);
    E->SetChecked(RB_UseCustom, true);
  } else {
    E->SetChecked(RB_UseCustom, false);
    E->SetChecked(RB_UseSystem, true);
  }
  E->SetText(CB_ScreenSavers, CustomPath);
}

void TKvActionScreenSaver::EditorToConfig() {
  IKvEditor* E = Editor();
  if (!E)
    return;
  UseCustom = E->GetChecked(RB_UseCustom);
  CustomPath = E->GetText(CB_ScreenSavers);
}
