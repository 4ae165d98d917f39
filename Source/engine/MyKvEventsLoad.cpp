/*
 * Holds two polled events, one for a media player that has stopped and one for processor load. The
 * first takes the player's present state as its result at every check, with no memory of earlier
 * ones. The second only judges each sample against Usage and passes the verdict to CountSample of
 * its sampling base, which it shares with the network event. Both starts do what can fail before
 * the timer runs, so a start that raises there does not begin polling.
 */
#include "engine/MyKvEventsLoad.h"

#include <algorithm>
#include <climits>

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

}  // namespace

// ---------------------------------------------------------------------------------------------
// Winamp Stops

TKvEventWinampStops::TKvEventWinampStops(const TKvContext& AContext)
    : TKvEventObject(AContext, "WinampStops", SWinampStops) {}

std::vector<TKvField> TKvEventWinampStops::Fields() {
  return {TKvField::Number(KeySeconds, Seconds, SecondsEditor, SecondsUpDown)};
}

// The time shown comes from the timer's own elapsed milliseconds, cut to whole seconds, not from
// how long the player has been silent.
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

// The period is corrected first and stays corrected even if the missing bus then raises. The
// product is formed in 64 bits because 3000000 seconds would be 3000000000 ms, too much for 32
// signed bits; it is cut to 2147483647.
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

// ---------------------------------------------------------------------------------------------
// CPU Usage

TKvEventCPUUsage::TKvEventCPUUsage(const TKvContext& AContext)
    : TKvEventSampledThreshold(AContext, "CPUUsage", SCPUUsage) {}

std::vector<TKvField> TKvEventCPUUsage::Fields() {
  return {TKvField::Radio(KeyDirection, Above, RB_Above, RB_Below),
          TKvField::Number(KeyUsage, Usage, UsageEditor, UsageUpDown),
          TKvField::Number(KeySeconds, Seconds, SecondsEditor, SecondsUpDown)};
}

std::string TKvEventCPUUsage::GetStatus() const {
  if (!Timer.Enabled()) {
    return {};
  }
  // Counter is the run of matching samples; it can be read as seconds because samples are taken
  // once a second.
  return std::string(SUsage) + " " + std::to_string(CurrentUsage) + "%, " +
         (Above ? SAboveLower : SBelowLower) + " " + SFor + " " + std::to_string(Counter) + " " +
         SSeconds;
}

std::string TKvEventCPUUsage::GetDescription() const {
  return std::string(Above ? SAbove : SBelow) + " " + std::to_string(Usage) + "% " + SFor + " " +
         std::to_string(Seconds) + " " + SSeconds;
}

// Both comparisons are strict, so a load equal to Usage matches neither direction: with Usage 50,
// a reading of 50 fails, 51 matches above and 49 matches below.
void TKvEventCPUUsage::Check() {
  const std::int32_t U = GetCPUUsagePercent();
  CurrentUsage = U;
  CountSample(Above ? U > Usage : U < Usage);
}

std::unique_ptr<TKvEventObject> TKvEventCPUUsage::Create() const {
  return std::make_unique<TKvEventCPUUsage>(Context);
}

// The sample must come before StartSampling: load is measured between two samples, and without a
// fresh one the first check would reach back to an older one.
void TKvEventCPUUsage::Start() {
  // The first check then measures the first second after Start.
  TakeCpuSample();
  StartSampling();
}
