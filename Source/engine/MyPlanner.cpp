#include "engine/MyPlanner.h"

#include <exception>
#include <string_view>
#include <utility>

#include "system/MyStrings.h"
#include "system/MyWindowMessages.h"

namespace {

// Posted to the planner's own window when a run returns with a Start or Now held back.
constexpr std::uint32_t WM_PLANNERREPLAY = WM_PLANNERCHECK + 1;

constexpr const char* STriggered = "<Triggered>";

std::string FormatText(std::string_view Format, std::string_view Arg) {
  std::string Text(Format);
  const std::size_t At = Text.find("%s");
  if (At != std::string::npos)
    Text.replace(At, 2, Arg);
  return Text;
}

}  // namespace

TKvLogicNames MakeLogicNames() {
  return {"ALL", "AND", "OR", "1BY1"};
}

TKvPlanner::TKvPlanner(const TKvContext& AContext) : Context(AContext) {
  FWindowHandle =
      Context.Platform.Loop.AllocateHWnd([this](TMessage& Message) { WndProc(Message); });
}

TKvPlanner::~TKvPlanner() {
  FreeAll();
  Context.Platform.Loop.DeallocateHWnd(FWindowHandle);
}

void TKvPlanner::FreeAll() {
  for (auto& Slot : Events)
    Slot.Event.reset();
  Events.clear();
  FreeActionList(Actions);
}

void TKvPlanner::Clear() {
  // Freeing the actions of a run that is still on the stack would pull them from under it.
  if (ExecuteDepth > 0)
    throw EKvPlanner(MyStrings::SPlannerIsRunning);
  FreeAll();
  FState = psStopped;
}

void TKvPlanner::CheckNotRunning() const {
  // An action of a stopped run still on the stack counts as running too: what it belongs to
  // must stay as it is until it returns.
  if (IsRunning() || ExecuteDepth > 0)
    throw EKvPlanner(MyStrings::SPlannerIsRunning);
}

void TKvPlanner::SetLogic(TKvLogic Value) {
  CheckNotRunning();
  FLogic = Value;
}

void TKvPlanner::SetEvents(TKvEvents List) {
  CheckNotRunning();
  for (auto& Slot : Events)
    Slot.Event.reset();
  Events.clear();
  Events.reserve(List.size());
  for (auto& Event : List)
    Events.push_back({std::move(Event), false});
}

void TKvPlanner::SetActions(TKvActions List) {
  CheckNotRunning();
  FreeActionList(Actions);
  Actions = std::move(List);
}

void TKvPlanner::Start() {
  if (ExecuteDepth > 0 && FState == psStopped) {
    // A run stopped from outside is still on the stack: preparing now would free its actions.
    Pending = pdStart;
    return;
  }
  CheckNotRunning();
  if (OnPrepare)
    OnPrepare();
  if (Events.empty() && Actions.empty()) {
    DoMessage(mkWarning, MyStrings::SPlannerNothingToRun);
    return;
  }
  for (std::size_t I = 0; I + 1 < Actions.size(); ++I) {
    if (Actions[I]->Terminal) {
      DoMessage(mkWarning, FormatText(MyStrings::SPlannerTerminalNotLast, Actions[I]->Caption));
      return;
    }
  }
  FState = psMonitoring;
  FStartTick = Context.Platform.Clock.GetTickCount();
  bool Started = false;
  try {
    StartEvents();
    Started = true;
  } catch (const std::exception& E) {
    FState = psStopped;
    StopEvents();
    DoMessage(mkError, FormatText(MyStrings::SPlannerFailedToStart, E.what()));
  }
  // This call's own start decides, not State: the error box above runs a nested loop that may
  // have started the planner anew.
  if (Started && OnStarted)
    OnStarted();
  PostCheck();
}

void TKvPlanner::Stop() {
  // The user's Stop also drops a Start or Now held back during the run.
  Pending = pdNone;
  DoStop();
}

void TKvPlanner::DoStop() {
  if (!IsRunning())
    return;
  StopEvents();
  FState = psStopped;
  if (OnStopped)
    OnStopped();
}

void TKvPlanner::Restart() {
  DoStop();
  Start();
}

void TKvPlanner::StopAndExit() {
  DoStop();
  if (OnExit)
    OnExit();
}

void TKvPlanner::RunActions() {
  if (FState == psExecuting) {
    DoMessage(mkWarning, MyStrings::SPlannerAlreadyExecuting);
    return;
  }
  if (ExecuteDepth > 0 && FState == psStopped) {
    Pending = pdNow;
    return;
  }
  if (FState == psMonitoring) {
    StopEvents();
    ExecuteActions();
    return;
  }
  if (OnPrepare)
    OnPrepare();
  ExecuteActions();
}

std::string TKvPlanner::GetEventCaption(int Index) const {
  if (Index < 0 || static_cast<std::size_t>(Index) >= Events.size())
    return {};
  return Events[static_cast<std::size_t>(Index)].Event->Caption;
}

std::string TKvPlanner::GetEventStatus(int Index) const {
  if (Index < 0 || static_cast<std::size_t>(Index) >= Events.size())
    return {};
  const TSlot& Slot = Events[static_cast<std::size_t>(Index)];
  if (Slot.Latch)
    return STriggered;
  return Slot.Event->GetStatus();
}

std::uint32_t TKvPlanner::GetRunningTime() const {
  return Context.Platform.Clock.GetTickCount() - FStartTick;  // unsigned: right across a wrap
}

void TKvPlanner::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PLANNERCHECK:
      Message.Result = 0;
      CheckEvents();
      break;
    case WM_PLANNERREPLAY:
      ReplayPending();
      break;
    default:
      break;
  }
}

void TKvPlanner::DoMessage(TKvMessageKind Kind, const std::string& Text) {
  if (OnMessage)
    OnMessage(Kind, Text);
}

void TKvPlanner::StartEvents() {
  for (auto& Slot : Events)
    Slot.Latch = false;
  for (std::size_t I = 0; I < Events.size(); ++I) {
    TKvEventObject& Event = *Events[I].Event;
    Event.OnChange = [this](TKvEventObject& Sender) { EventChanged(Sender); };
    if (FLogic == lgOneByOne && I > 0)
      continue;
    Event.Start();
  }
}

void TKvPlanner::StopEvents() {
  for (std::size_t I = 0; I < Events.size(); ++I) {
    TKvEventObject& Event = *Events[I].Event;
    if (Event.Active)
      Event.Stop();
    Events[I].Latch = false;
  }
}

void TKvPlanner::EventChanged(TKvEventObject& Sender) {
  for (auto& Slot : Events)
    if (Slot.Event.get() == &Sender)
      Slot.Latch = Sender.Triggered;
  // Never evaluated inside the event's own handler: the loop delivers the check later.
  PostCheck();
}

void TKvPlanner::PostCheck() {
  Context.Platform.Loop.PostMessage(FWindowHandle, WM_PLANNERCHECK);
}

void TKvPlanner::CheckEvents() {
  if (FState != psMonitoring)
    return;
  std::size_t Count = 0;
  for (const auto& Slot : Events)
    if (Slot.Latch)
      ++Count;
  bool Satisfied = false;
  switch (FLogic) {
    case lgAll:
    case lgAnd:
    case lgOneByOne:
      Satisfied = Count == Events.size();
      break;
    case lgOr:
      Satisfied = Count > 0;
      break;
    default:
      throw EKvPlanner("Unknown logic value: " + std::to_string(static_cast<int>(FLogic)));
  }
  if (Satisfied) {
    StopEvents();
    ExecuteActions();
  } else {
    AdvanceEvents();
  }
}

void TKvPlanner::AdvanceEvents() {
  if (FLogic == lgAnd) {
    // A triggered event keeps its latch for the rest of the run.
    for (std::size_t I = 0; I < Events.size(); ++I)
      if (Events[I].Latch && Events[I].Event->Active)
        Events[I].Event->Stop();
    return;
  }
  if (FLogic != lgOneByOne)
    return;
  for (std::size_t I = 0; I < Events.size(); ++I) {
    if (Events[I].Latch)
      continue;
    try {
      Events[I].Event->Start();
    } catch (const std::exception& E) {
      // The logic can no longer be satisfied: a start failure, as at the beginning of the run.
      StopEvents();
      FState = psStopped;
      if (OnStopped)
        OnStopped();
      DoMessage(mkError, FormatText(MyStrings::SPlannerFailedToStart, E.what()));
    }
    return;
  }
}

void TKvPlanner::ExecuteActions() {
  // However the run ends, a request held back during it is carried out from the loop, once
  // nothing of the run is on the stack any more.
  struct TReplayOnReturn {
    TKvPlanner& Planner;
    ~TReplayOnReturn() {
      if (Planner.ExecuteDepth == 0 && Planner.Pending != pdNone) {
        try {
          Planner.Context.Platform.Loop.PostMessage(Planner.FWindowHandle, WM_PLANNERREPLAY);
        } catch (...) {
          // Out of memory while posting: the request is dropped, the run's own outcome stands.
        }
      }
    }
  } Replay{*this};

  FState = psExecuting;
  // By index: a restart replaces every action, the one being executed included.
  for (std::size_t I = 0; I < Actions.size(); ++I) {
    if (Aborted)
      return;
    TKvActionResult Outcome = arContinue;
    ++ExecuteDepth;
    try {
      Actions[I]->Execute(Outcome);
    } catch (...) {
      --ExecuteDepth;
      // Nothing executes any more: the window must show the stopped state before the error box.
      DoStop();
      throw;
    }
    --ExecuteDepth;
    // The program is closing: its modal windows return at once and their outcomes mean nothing.
    if (Aborted)
      return;
    switch (Outcome) {
      case arCancel:
        DoStop();
        return;
      case arRestart:
        Restart();
        return;
      case arExit:
        StopAndExit();
        return;
      default:
        break;
    }
  }
  FState = psStopped;
  if (OnFinished)
    OnFinished();
}

void TKvPlanner::ReplayPending() {
  const TPending Request = std::exchange(Pending, pdNone);
  if (Aborted)
    return;
  if (Request == pdStart) {
    // As a posted start request: only from idle.
    if (FState == psStopped)
      Start();
  } else if (Request == pdNow) {
    RunActions();
  }
}
