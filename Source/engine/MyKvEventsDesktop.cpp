#include "engine/MyKvEventsDesktop.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "platform/Exception.h"
#include "system/MyModulesWindows.h"

namespace {

// String resources
constexpr const char* SWindow = "Window";
constexpr const char* SProcess = "Process";
constexpr const char* SNotYetChecked = "Not yet checked";
constexpr const char* SChecked = "Checked";
constexpr const char* SSecondsAgo = "s ago";
constexpr const char* SOpens = "Opens";
constexpr const char* SCloses = "Closes";
constexpr const char* SStarts = "Starts";
constexpr const char* SStops = "Stops";
constexpr const char* SCheckEvery = "check every";
constexpr const char* SSeconds = "s";
constexpr const char* SNoWindowList = "Window list not available: no X11 display";
constexpr const char* SPartialWindowList =
    "Window list not available: in a Wayland session only X11 windows can be seen";
constexpr const char* SNoProcessList = "Process list not available: /proc cannot be read";

constexpr const char* KeyTitle = "Title";
constexpr const char* KeyProcessName = "ProcessName";
constexpr const char* KeyInterval = "Interval";
constexpr const char* KeyOpens = "Opens";
constexpr const char* KeyStarts = "Starts";

// The editors' controls.
constexpr const char* ComboBox_Titles = "ComboBox_Titles";
constexpr const char* ProcessesList = "ProcessesList";
constexpr const char* SecondsEditor = "SecondsEditor";
constexpr const char* SecondsUpDown = "SecondsUpDown";
constexpr const char* RB_Opens = "RB_Opens";
constexpr const char* RB_Closes = "RB_Closes";
constexpr const char* RB_Starts = "RB_Starts";
constexpr const char* RB_Stops = "RB_Stops";
// The editors' up-down range.
constexpr std::int32_t EditorMinInterval = 1;
constexpr std::int32_t EditorMaxInterval = 999;

std::string Describe(const char* Word, const std::string& Name, std::int32_t Interval) {
  return std::string(Word) + " \"" + Name + "\" " + SCheckEvery + " " + std::to_string(Interval) +
         " " + SSeconds;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared

TKvEventDesktopPoll::TKvEventDesktopPoll(const TKvContext& AContext, std::string AID,
                                         std::string ACaption, TKvDesktopProbe AProbe,
                                         std::string AMissingError)
    : TKvEventObject(AContext, std::move(AID), std::move(ACaption)),
      Probe(std::move(AProbe)),
      MissingError(std::move(AMissingError)) {}

std::string TKvEventDesktopPoll::GetStatus() const {
  if (!Timer.Enabled()) {
    return {};
  }
  if (!LastCheck) {
    return SNotYetChecked;
  }
  const std::uint32_t Span = Context.Platform.Clock.GetTickCount() - *LastCheck;
  return std::string(SChecked) + " " + std::to_string(Span / 1000) + " " + SSecondsAgo;
}

void TKvEventDesktopPoll::Start() {
  // Without the facility every check finds nothing, which would read as closed or stopped.
  if (!Probe.Available || !Probe.Available()) {
    throw Exception(MissingError);
  }
  LastCheck.reset();
  if (Interval < 1) {
    Interval = 1;
  }
  Timer.SetInterval(static_cast<std::uint32_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(Interval) * 1000, INT_MAX)));
  Timer.SetEnabled(true);
  Triggered = false;
  Active = true;
}

void TKvEventDesktopPoll::Stop() {
  Timer.SetEnabled(false);
  Active = false;
}

void TKvEventDesktopPoll::Poll(const std::string& Name, bool Wanted) {
  LastCheck = Context.Platform.Clock.GetTickCount();
  const bool Found = Probe.Exists && Probe.Exists(Name);
  SetTriggered(Found == Wanted);
}

TKvField TKvEventDesktopPoll::IntervalField() {
  return TKvField::UpDown(KeyInterval, Interval, SecondsUpDown, SecondsEditor)
      .Limits(EditorMinInterval, EditorMaxInterval);
}

// ---------------------------------------------------------------------------------------------
// Window

TKvEventWindow::TKvEventWindow(const TKvContext& AContext)
    : TKvEventDesktopPoll(AContext, "Window", SWindow, SystemProbe(), SNoWindowList) {}

TKvDesktopProbe TKvEventWindow::SystemProbe() {
  return {WindowListAvailable, [](const std::string& Title) { return WindowExists(Title); },
          WindowListPartial};
}

void TKvEventWindow::Start() {
  // A native window would read as closed at the first check.
  if (Probe.Partial && Probe.Partial()) {
    throw Exception(SPartialWindowList);
  }
  TKvEventDesktopPoll::Start();
  Watch = KeepWindowsWatched();
}

void TKvEventWindow::Stop() {
  TKvEventDesktopPoll::Stop();
  Watch.reset();
}

std::vector<TKvField> TKvEventWindow::Fields() {
  return {TKvField::Text(KeyTitle, Title, ComboBox_Titles), IntervalField(),
          TKvField::Radio(KeyOpens, Opens, RB_Opens, RB_Closes)};
}

std::string TKvEventWindow::GetDescription() const {
  return Describe(Opens ? SOpens : SCloses, Title, Interval);
}

void TKvEventWindow::Check() {
  Poll(Title, Opens);
}

std::unique_ptr<TKvEventObject> TKvEventWindow::Create() const {
  auto Event = std::make_unique<TKvEventWindow>(Context);
  Event->Probe = Probe;
  return Event;
}

// ---------------------------------------------------------------------------------------------
// Process

TKvEventProcess::TKvEventProcess(const TKvContext& AContext)
    : TKvEventDesktopPoll(AContext, "Process", SProcess, SystemProbe(AContext.Platform.Clock),
                          SNoProcessList) {}

TKvDesktopProbe TKvEventProcess::SystemProbe(IClock& Clock) {
  // The Process events checking in one tick share one reading of the table.
  return {ProcessListAvailable, [&Clock](const std::string& Name) {
            return ProcessExistsAt(Clock.GetTickCount(), Name);
          }};
}

std::vector<TKvField> TKvEventProcess::Fields() {
  return {TKvField::Text(KeyProcessName, ProcessName, ProcessesList), IntervalField(),
          TKvField::Radio(KeyStarts, Starts, RB_Starts, RB_Stops)};
}

std::string TKvEventProcess::GetDescription() const {
  return Describe(Starts ? SStarts : SStops, ProcessName, Interval);
}

void TKvEventProcess::Check() {
  Poll(ProcessName, Starts);
}

std::unique_ptr<TKvEventObject> TKvEventProcess::Create() const {
  auto Event = std::make_unique<TKvEventProcess>(Context);
  Event->Probe = Probe;
  return Event;
}
