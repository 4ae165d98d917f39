#include "engine/MyKvEventsPower.h"

#include "platform/Exception.h"
#include "system/MyModulesPower.h"
#include "system/MyModulesText.h"

namespace {

// String resources
constexpr const char* SUserInactive = "User Inactive";
constexpr const char* SBatteryLow = "Battery Low";
constexpr const char* SInactiveFor = "Inactive for";
constexpr const char* SBatteryLevel = "Battery level";
constexpr const char* SUnknown = "unknown";
constexpr const char* SOffline = "(Offline)";
constexpr const char* SOnline = "(Online)";
constexpr const char* SBelow = "Below";
constexpr const char* SWhileOffline = "while offline";
constexpr const char* SNoIdleTime =
    "User inactivity not available: no X11 display with MIT-SCREEN-SAVER";

constexpr const char* KeyTime = "Time";
constexpr const char* KeyPercentage = "Percentage";
constexpr const char* KeyOfflineOnly = "OfflineOnly";

// The editors' controls.
constexpr const char* UpDown_Hours = "UpDown_Hours";
constexpr const char* UpDown_Mins = "UpDown_Mins";
constexpr const char* UpDown_Secs = "UpDown_Secs";
constexpr const char* PercentageEditor = "PercentageEditor";
constexpr const char* PercentageUpDown = "PercentageUpDown";
constexpr const char* CheckBox_OfflineOnly = "CheckBox_OfflineOnly";

// The hours field of the User Inactive editor ends here.
constexpr std::int32_t EditorMaxHours = 9999;

std::uint32_t AsUnsigned(std::int32_t V) {
  return static_cast<std::uint32_t>(V);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// User Inactive

TKvEventUserInactive::TKvEventUserInactive(const TKvContext& AContext)
    : TKvEventObject(AContext, "UserInactive", SUserInactive) {}

TKvEventUserInactive::~TKvEventUserInactive() {
  Inactivity.reset();
}

std::vector<TKvField> TKvEventUserInactive::Fields() {
  // Shown unsigned, as the event compares it.
  return {TKvField::Duration(KeyTime, Time, UpDown_Hours, UpDown_Mins, UpDown_Secs, true)
              .Limits(0, EditorMaxHours)};
}

std::string TKvEventUserInactive::GetStatus() const {
  if (!Timer.Enabled() || !Inactivity) {
    return {};
  }
  return std::string(SInactiveFor) + " " + SecondsToTimeText(Inactivity->GetIdleSeconds());
}

std::string TKvEventUserInactive::GetDescription() const {
  return std::string(SInactiveFor) + " " + SecondsToTimeText(AsUnsigned(Time));
}

void TKvEventUserInactive::Check() {
  if (Inactivity) {
    SetTriggered(Inactivity->GetIdleSeconds() >= AsUnsigned(Time));
  }
}

std::unique_ptr<TKvEventObject> TKvEventUserInactive::Create() const {
  return std::make_unique<TKvEventUserInactive>(Context);
}

void TKvEventUserInactive::Start() {
  // The old meter goes first, so a failure below leaves none behind to be freed again.
  Inactivity.reset();
  if (!UserInactivityAvailable()) {
    throw Exception(SNoIdleTime);
  }
  Inactivity = std::make_unique<TTimerInactivity>(Context.Platform.Clock);
  Timer.SetInterval(1000);
  Timer.SetEnabled(true);
  Triggered = false;
  Active = true;
}

void TKvEventUserInactive::Stop() {
  Inactivity.reset();
  Timer.SetEnabled(false);
  Active = false;
}

// ---------------------------------------------------------------------------------------------
// Battery Low

TKvEventBatteryLow::TKvEventBatteryLow(const TKvContext& AContext)
    : TKvEventObject(AContext, "BatteryLow", SBatteryLow) {}

std::vector<TKvField> TKvEventBatteryLow::Fields() {
  return {TKvField::Number(KeyPercentage, Percentage, PercentageEditor, PercentageUpDown),
          TKvField::Check(KeyOfflineOnly, OfflineOnly, CheckBox_OfflineOnly)};
}

std::string TKvEventBatteryLow::GetStatus() const {
  if (!Timer.Enabled()) {
    return {};
  }
  const std::int32_t Level = GetBatteryPercent();
  const std::string L = Level < 0 ? SUnknown : std::to_string(Level) + "%";
  return std::string(SBatteryLevel) + " " + L + " " + (IsOnBattery() ? SOffline : SOnline);
}

std::string TKvEventBatteryLow::GetDescription() const {
  std::string S = std::string(SBelow) + " " + std::to_string(Percentage) + "%";
  if (OfflineOnly) {
    S += std::string(" ") + SWhileOffline;
  }
  return S;
}

void TKvEventBatteryLow::Check() {
  if (OfflineOnly && !IsOnBattery()) {
    SetTriggered(false);
    return;
  }
  // An unknown level (-1) is below every percentage Start leaves, so it counts as low.
  SetTriggered(GetBatteryPercent() < Percentage);
}

std::unique_ptr<TKvEventObject> TKvEventBatteryLow::Create() const {
  return std::make_unique<TKvEventBatteryLow>(Context);
}

void TKvEventBatteryLow::Start() {
  if (Percentage <= 0) {
    Percentage = 1;
  }
  Timer.SetInterval(5000);
  Timer.SetEnabled(true);
  Triggered = false;
  Active = true;
}

void TKvEventBatteryLow::Stop() {
  Timer.SetEnabled(false);
  Active = false;
}
