#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/MyKvActions.h"
#include "engine/MyKvContext.h"
#include "engine/MyKvEvents.h"
#include "platform/Exception.h"
#include "platform/MessageLoop.h"

enum TKvPlannerState : std::uint8_t {
  psStopped = 0,     // idle
  psMonitoring = 1,  // the events are running
  psExecuting = 2,   // the actions are running
};

// Stored in presets as its number. Any byte value can be set; an unknown one is refused when the
// logic is evaluated.
enum TKvLogic : std::uint8_t {
  lgAll = 0,       // every event triggered at the same time
  lgAnd = 1,       // every event triggered once; each is stopped once it has triggered
  lgOr = 2,        // any event triggered
  lgOneByOne = 3,  // as lgAll, the events started one at a time in list order
};

enum TKvMessageKind : std::uint8_t {
  mkWarning = 0,
  mkError = 1,
};

using TKvPlannerEvent = std::function<void()>;
using TKvPlannerMessageEvent = std::function<void(TKvMessageKind Kind, const std::string& Text)>;

class EKvPlanner : public Exception {
 public:
  using Exception::Exception;
};

// The display names of the logics, indexed by TKvLogic.
using TKvLogicNames = std::array<std::string, 4>;
TKvLogicNames MakeLogicNames();

// Runs a project: owns the events and actions of a run, records each event's changes, evaluates
// the logic from the message loop and executes the actions in order, obeying their outcomes.
// GUI thread only.
class TKvPlanner {
 public:
  explicit TKvPlanner(const TKvContext& Context);
  ~TKvPlanner();
  TKvPlanner(const TKvPlanner&) = delete;
  TKvPlanner& operator=(const TKvPlanner&) = delete;

  // Each is called only when assigned.
  TKvPlannerEvent OnPrepare;  // fill the planner before a start or a run from idle
  TKvPlannerEvent OnStarted;
  TKvPlannerEvent OnStopped;
  TKvPlannerEvent OnFinished;
  TKvPlannerEvent OnExit;
  TKvPlannerMessageEvent OnMessage;

  HWND WindowHandle() const { return FWindowHandle; }
  TKvPlannerState State() const { return FState; }
  TKvLogic Logic() const { return FLogic; }
  std::uint32_t StartTick() const { return FStartTick; }
  std::size_t EventCount() const { return Events.size(); }
  const TKvEventObject& Event(std::size_t Index) const { return *Events.at(Index).Event; }
  bool Latch(std::size_t Index) const { return Events.at(Index).Latch; }
  std::size_t ActionCount() const { return Actions.size(); }
  const TKvActionObject& Action(std::size_t Index) const { return *Actions.at(Index); }

  // Frees the events and actions without stopping them; State becomes psStopped.
  void Clear();
  bool IsRunning() const { return FState != psStopped; }
  // Raises while the planner runs or an action of a run is still on the stack.
  void CheckNotRunning() const;
  void SetLogic(TKvLogic Value);
  // Takes the events over; each gets a latch, False.
  void SetEvents(TKvEvents List);
  void SetActions(TKvActions List);

  void Start();
  void Stop();
  void Restart();
  void StopAndExit();
  // "Now": executes the actions at once.
  void RunActions();

  std::string GetEventCaption(int Index) const;
  std::string GetEventStatus(int Index) const;
  // Milliseconds since monitoring last started; wraps after about 49.7 days.
  std::uint32_t GetRunningTime() const;

  // True while an action's Execute is on the stack. A Start or Now that arrives then from the
  // message loop is held back and carried out once the run has returned.
  bool IsExecuting() const { return ExecuteDepth > 0; }
  // The program is closing: no further action of a run executes, nothing held back is carried
  // out. Set before the message loop is told to end.
  void Abort() { Aborted = true; }
  bool IsAborted() const { return Aborted; }

 private:
  struct TSlot {
    std::unique_ptr<TKvEventObject> Event;
    bool Latch = false;
  };
  enum TPending : std::uint8_t { pdNone, pdStart, pdNow };

  void WndProc(TMessage& Message);
  void DoMessage(TKvMessageKind Kind, const std::string& Text);
  void DoStop();
  void StartEvents();
  void StopEvents();
  void EventChanged(TKvEventObject& Sender);
  void PostCheck();
  void CheckEvents();
  void AdvanceEvents();
  void ExecuteActions();
  void ReplayPending();
  void FreeAll();

  const TKvContext& Context;
  HWND FWindowHandle = 0;
  TKvPlannerState FState = psStopped;
  TKvActions Actions;
  std::vector<TSlot> Events;
  TKvLogic FLogic = lgAnd;
  std::uint32_t FStartTick = 0;

  int ExecuteDepth = 0;
  TPending Pending = pdNone;
  bool Aborted = false;
};
