#include "engine/MyKvEventsLoad.h"

#include <algorithm>
#include <climits>

#include "engine/MyQueryStr.h"
#include "platform/Exception.h"
#include "system/MyModulesText.h"
#include "system/MyModulesWindows.h"

namespace {

// String resources
constexpr const char* SWinampStops = "Winamp Stops";
constexpr const char* SCPUUsage = "CPU Usage";
constexpr const char* SWaitedFor = "Waited for";
constexpr const char* SCheckEvery = "Check every";
constexpr const char* SSeconds = "s";
constexpr const char* SUsage = "Usage";
constexpr const char* SAboveLower = "above";
constexpr const char* SBelowLower = "below";
constexpr const char* SAbove = "Above";
constexpr const char* SBelow = "Below";
constexpr const char* SFor = "for";
constexpr const char* SNoSessionBus = "Media player state not available: no D-Bus session bus";

constexpr const char* KeySeconds = "Seconds";
constexpr const char* KeyDirection = "Direction";
constexpr const char* KeyUsage = "Usage";

// The editors' controls.
constexpr const char* SecondsEditor = "SecondsEditor";
constexpr const char* SecondsUpDown = "SecondsUpDown";
constexpr const char* RB_Above = "RB_Above";
constexpr const char* RB_Below = "RB_Below";
constexpr const char* UsageEditor = "UsageEditor";
constexpr const char* UsageUpDown = "UsageUpDown";

// The number in an edit's text, 1 when it holds none.
std::int32_t EditNumber(const IKvEditor& E, const char* Control) {
  return ReadWholeNumber(E.GetText(Control)).value_or(1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Winamp Stops

TKvEventWinampStops::TKvEventWinampStops(const TKvContext& AContext)
    : TKvEventObject(AContext, "WinampStops", SWinampStops) {}

void TKvEventWinampStops::SaveConfig(TQueryStr& Query) const {
  Query.WriteInteger(KeySeconds, Seconds);
}

void TKvEventWinampStops::LoadConfig(const TQueryStr& Query) {
  Seconds = Query.ReadInteger(KeySeconds);
}

std::string TKvEventWinampStops::GetStatus() const {
  if (!Timer.Enabled()) {
    return {};
  }
  return std::string(SWaitedFor) + " " + SecondsToTimeText(Timer.Elapsed() / 1000);
}

std::string TKvEventWinampStops::GetDescription() const {
  return std::string(SCheckEvery) + " " + std::to_string(Seconds) + " " + SSeconds;
}

void TKvEventWinampStops::Check() {
  SetTriggered(IsWinampStopped());
}

std::unique_ptr<TKvEventObject> TKvEventWinampStops::Create() const {
  return std::make_unique<TKvEventWinampStops>(Context);
}

void TKvEventWinampStops::Start() {
  if (Seconds <= 0) {
    Seconds = 1;
  }
  if (!MediaPlayerStateAvailable()) {
    throw Exception(SNoSessionBus);
  }
  // The longest timer period is the limit of a longer hand-edited one.
  Timer.SetInterval(static_cast<std::uint32_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(Seconds) * 1000, INT_MAX)));
  Timer.SetEnabled(true);
  Triggered = false;
  Active = true;
}

void TKvEventWinampStops::Stop() {
  Timer.SetEnabled(false);
  Active = false;
}

void TKvEventWinampStops::ConfigToEditor() {
  IKvEditor* E = Editor();
  if (!E) {
    return;
  }
  E->SetText(SecondsEditor, std::to_string(Seconds));
  E->SetInt(SecondsUpDown, Seconds);
}

void TKvEventWinampStops::EditorToConfig() {
  IKvEditor* E = Editor();
  if (!E) {
    return;
  }
  Seconds = EditNumber(*E, SecondsEditor);
}

// ---------------------------------------------------------------------------------------------
// CPU Usage

TKvEventCPUUsage::TKvEventCPUUsage(const TKvContext& AContext)
    : TKvEventObject(AContext, "CPUUsage", SCPUUsage) {}

void TKvEventCPUUsage::SaveConfig(TQueryStr& Query) const {
  Query.WriteBool(KeyDirection, Above);
  Query.WriteInteger(KeyUsage, Usage);
  Query.WriteInteger(KeySeconds, Seconds);
}

void TKvEventCPUUsage::LoadConfig(const TQueryStr& Query) {
  Above = Query.ReadBool(KeyDirection);
  Usage = Query.ReadInteger(KeyUsage);
  Seconds = Query.ReadInteger(KeySeconds);
}

std::string TKvEventCPUUsage::GetStatus() const {
  if (!Timer.Enabled()) {
    return {};
  }
  return std::string(SUsage) + " " + std::to_string(CurrentUsage) + "%, " +
         (Above ? SAboveLower : SBelowLower) + " " + SFor + " " + std::to_string(Counter) + " " +
         SSeconds;
}

std::string TKvEventCPUUsage::GetDescription() const {
  return std::string(Above ? SAbove : SBelow) + " " + std::to_string(Usage) + "% " + SFor + " " +
         std::to_string(Seconds) + " " + SSeconds;
}

void TKvEventCPUUsage::Check() {
  const std::int32_t U = GetCPUUsagePercent();
  CurrentUsage = U;
  if (Above ? U > Usage : U < Usage) {
    if (Counter < INT32_MAX) {
      ++Counter;
    }
  } else {
    Counter = 0;
  }
  SetTriggered(Counter >= Seconds);
}

std::unique_ptr<TKvEventObject> TKvEventCPUUsage::Create() const {
  return std::make_unique<TKvEventCPUUsage>(Context);
}

void TKvEventCPUUsage::Start() {
  // The first check then measures the first second after Start.
  TakeCpuSample();
  Counter = 0;
  if (Seconds < 0) {
    Seconds = 1;
  }
  Timer.SetInterval(1000);
  Timer.SetEnabled(true);
  Triggered = false;
  Active = true;
}

void TKvEventCPUUsage::Stop() {
  Timer.SetEnabled(false);
  Active = false;
}

void TKvEventCPUUsage::ConfigToEditor() {
  IKvEditor* E = Editor();
  if (!E) {
    return;
  }
  E->SetChecked(RB_Above, Above);
  E->SetChecked(RB_Below, !Above);
  E->SetText(UsageEditor, std::to_string(Usage));
  E->SetInt(UsageUpDown, Usage);
  E->SetText(SecondsEditor, std::to_string(Seconds));
  E->SetInt(SecondsUpDown, Seconds);
}

void TKvEventCPUUsage::EditorToConfig() {
  IKvEditor* E = Editor();
  if (!E) {
    return;
  }
  Above = E->GetChecked(RB_Above);
  Usage = EditNumber(*E, UsageEditor);
  Seconds = EditNumber(*E, SecondsEditor);
}
