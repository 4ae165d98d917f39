#include "engine/MyKvEventsTimed.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/MyQueryStr.h"
#include "platform/Exception.h"
#include "system/MyModulesText.h"

namespace {

// String resources
constexpr const char* SCountdown = "Countdown";
constexpr const char* SOnTime = "On Time";
constexpr const char* SWait = "Wait";
constexpr const char* SAt = "At";
constexpr const char* STimeLeft = "Time left";
constexpr const char* STimeEncodeError = "Invalid argument to time encode";

constexpr const char* KeyTime = "Time";

// The editor's controls.
constexpr const char* UpDown_Hours = "UpDown_Hours";
constexpr const char* UpDown_Mins = "UpDown_Mins";
constexpr const char* UpDown_Secs = "UpDown_Secs";
// The Countdown editor's hours field ends here; a longer countdown shows as this many hours.
constexpr std::int32_t CountdownEditorMaxHours = 9999;

std::int64_t FloorDiv(std::int64_t A, std::int64_t B) {
  return A / B - ((A % B != 0) && ((A < 0) != (B < 0)) ? 1 : 0);
}

std::int64_t FloorMod(std::int64_t A, std::int64_t B) {
  return A - FloorDiv(A, B) * B;
}

std::string TimeLeft(std::int64_t Seconds) {
  return std::string(STimeLeft) + ": " + SecondsToTimeText(std::max<std::int64_t>(Seconds, 0));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Countdown

TKvEventCountdown::TKvEventCountdown(const TKvContext& AContext)
    : TKvEventObject(AContext, "Countdown", SCountdown) {}

std::vector<TKvField> TKvEventCountdown::Fields() {
  return {TKvField::Duration(KeyTime, Time, UpDown_Hours, UpDown_Mins, UpDown_Secs)
              .Limits(0, CountdownEditorMaxHours)};
}

std::string TKvEventCountdown::GetStatus() const {
  if (!Timer.Enabled()) {
    return {};
  }
  const std::uint32_t Span = Context.Platform.Clock.GetTickCount() - ArmTick;
  const std::int64_t LeftMs = Remaining - static_cast<std::int64_t>(Span);
  // The time since Start cut to whole seconds, taken from the whole countdown: whole seconds
  // left, rounded up.
  return TimeLeft(LeftMs > 0 ? (LeftMs + 999) / 1000 : 0);
}

std::string TKvEventCountdown::GetDescription() const {
  return std::string(SWait) + " " + SecondsToTimeText(Time);
}

void TKvEventCountdown::Check() {
  const std::uint32_t Span = Context.Platform.Clock.GetTickCount() - ArmTick;
  Remaining -= static_cast<std::int64_t>(Span);
  if (Remaining > 0) {
    Arm();
    return;
  }
  Stop();
  SetTriggered(true);
}

std::unique_ptr<TKvEventObject> TKvEventCountdown::Create() const {
  return std::make_unique<TKvEventCountdown>(Context);
}

void TKvEventCountdown::Start() {
  if (Time <= 0) {
    Time = 1;
  }
  // A second Start while counting leaves the countdown running from the first.
  if (!Timer.Enabled()) {
    Remaining = static_cast<std::int64_t>(Time) * 1000;
    Arm();
  }
  Triggered = false;
  Active = true;
}

void TKvEventCountdown::Arm() {
  const auto Period = static_cast<std::uint32_t>(std::min<std::int64_t>(Remaining, INT_MAX));
  Timer.SetEnabled(false);
  Timer.SetInterval(Period);
  Timer.SetEnabled(true);
  ArmTick = Context.Platform.Clock.GetTickCount();
}

void TKvEventCountdown::Stop() {
  Timer.SetEnabled(false);
  Active = false;
}

// ---------------------------------------------------------------------------------------------
// On Time

TKvEventOnTime::TKvEventOnTime(const TKvContext& AContext)
    : TKvEventObject(AContext, "OnTime", SOnTime) {}

std::int64_t TKvEventOnTime::EncodeTime(int Hours, int Mins, int Secs, int Ms) {
  if (Hours < 0 || Hours > 23 || Mins < 0 || Mins > 59 || Secs < 0 || Secs > 59 || Ms < 0 ||
      Ms > 999) {
    throw Exception(STimeEncodeError);
  }
  return ((static_cast<std::int64_t>(Hours) * 60 + Mins) * 60 + Secs) * 1000 + Ms;
}

std::int64_t TKvEventOnTime::NowMs() const {
  return std::llround(Context.Platform.Clock.Now() * static_cast<double>(MsPerDay));
}

void TKvEventOnTime::SaveConfig(TQueryStr& Query) const {
  Query.WriteString(KeyTime, SecondsToTimeText(FloorDiv(Time, 1000)));
}

void TKvEventOnTime::LoadConfig(const TQueryStr& Query) {
  const TDateTime Value = TimeTextToDateTime(Query.ReadString(KeyTime), 0);
  Time = std::llround(Value * static_cast<double>(MsPerDay));
}

std::string TKvEventOnTime::GetStatus() const {
  if (!Timer.Enabled()) {
    return {};
  }
  return TimeLeft(FloorDiv(Time - NowMs(), 1000));
}

std::string TKvEventOnTime::GetDescription() const {
  // Whole days count as 24 hours each; milliseconds are dropped.
  return std::string(SAt) + " " + SecondsToTimeText(FloorDiv(Time, 1000));
}

void TKvEventOnTime::Check() {
  if (NowMs() >= Time) {
    Stop();
    SetTriggered(true);
  }
}

std::unique_ptr<TKvEventObject> TKvEventOnTime::Create() const {
  return std::make_unique<TKvEventOnTime>(Context);
}

void TKvEventOnTime::Start() {
  // A second Start while waiting keeps the target, also when it comes just after the time of day.
  if (!Timer.Enabled()) {
    const std::int64_t N = NowMs();
    const std::int64_t T = FloorMod(Time, MsPerDay);
    Time = FloorDiv(N, MsPerDay) * MsPerDay + T;
    if (FloorMod(N, MsPerDay) > T) {
      Time += MsPerDay;
    }
    Timer.SetInterval(1000);
    Timer.SetEnabled(true);
  }
  Triggered = false;
  Active = true;
}

void TKvEventOnTime::Stop() {
  Timer.SetEnabled(false);
  Active = false;
}

void TKvEventOnTime::ConfigToEditor() {
  IKvEditor* E = Editor();
  if (!E) {
    return;
  }
  const std::int64_t Secs = FloorMod(Time, MsPerDay) / 1000;
  E->SetInt(UpDown_Hours, static_cast<int>(Secs / 3600));
  E->SetInt(UpDown_Mins, static_cast<int>(Secs / 60 % 60));
  E->SetInt(UpDown_Secs, static_cast<int>(Secs % 60));
}

void TKvEventOnTime::EditorToConfig() {
  IKvEditor* E = Editor();
  if (!E) {
    return;
  }
  Time = EncodeTime(E->GetInt(UpDown_Hours), E->GetInt(UpDown_Mins), E->GetInt(UpDown_Secs), 0);
}
