/*
 * Drives the planner through whole runs on a virtual clock and checks the exact order of the
 * results. Tests fill Project with fake rows, call Start or RunActions, move F.Loop on and compare
 * two logs: Calls holds the planner's notifications and messages, World.Journal what the cloned
 * events and actions did. In Calls, P is the preparation that clones the rows, S a start, T a
 * stop, F a finished run, X an exit, and W(...) and E(...) are warnings and errors. Take empties a
 * log, so the next comparison covers only what came later.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/MyPlanner.h"
#include "kit/FakeContext.h"
#include "kit/FakeItems.h"
#include "system/MyStrings.h"
#include "system/MyWindowMessages.h"

namespace {

std::string Warn(const std::string& Text) {
  return "W(" + Text + ")";
}
std::string Error(const std::string& Text) {
  return "E(" + Text + ")";
}
// The planner's fixed heading, two carriage returns, then the event's own error text. Logs are
// compared as whole strings, so new wording in the planner needs the same change here.
std::string StartFailure(const std::string& Message) {
  return Error("Planner has failed to start due a critical problem:\r\r" + Message);
}
std::string TerminalNotLast(const std::string& Caption) {
  return Warn("Planner cannot start!\r\rTerminal action \"" + Caption +
              "\" must be last on the list.");
}
const std::string NothingToRun =
    Warn("Planner cannot be started!\r\rThere must be at least one event or action.");
const std::string AlreadyExecuting = Warn("Actions are already executing.");
const char* const Running = "Cannot perform operation. Planner is running.";

// The planner on the fake loop, fed by a project of fake rows as the main window would feed it.
class PlannerTest : public ::testing::Test {
 protected:
  TFakeEvent& AddEvent(const std::string& Name) {
    auto Event = std::make_unique<TFakeEvent>(Ctx, World);
    Event->Name = Name;
    // Taken before the move, after which Event is null. The row keeps its heap address when the
    // vector grows, so the reference holds until Project.Events is cleared.
    TFakeEvent& Row = *Event;
    Project.Events.push_back(std::move(Event));
    return Row;
  }
  TFakeAction& AddAction(const std::string& Name, int Outcome = arContinue, bool Terminal = false,
                         const std::string& Caption = "Fake Action") {
    auto Action = std::make_unique<TFakeAction>(Ctx, World, "FakeAction", Caption, true, Terminal);
    Action->Name = Name;
    Action->Outcome = Outcome;
    TFakeAction& Row = *Action;
    Project.Actions.push_back(std::move(Action));
    return Row;
  }
  // One tick of every running fake event (their period is 1000 ms), with the checks it causes.
  void Tick() { F.Loop.advance(1000); }
  void Set(const std::string& Name, bool Level) { World.Conditions[Name] = Level; }
  bool Active(std::size_t Index) const { return Planner.Event(Index).Active; }

  // Order matters: destruction runs from the last member up. The planner must free its clones,
  // which write "free" lines to the journal, while World, Ctx and the loop still exist, and the
  // recorder goes before the planner.
  TFakeContext F;
  TFakeWorld World;
  TKvContext Ctx{F.Context};
  TFakeProject Project;
  TKvPlanner Planner{Ctx};
  TPlannerRecorder Calls{Planner, Project};
};

// Start prepares first and checks afterwards, hence the P before each refusal. The message names
// the first terminal action with another one after it: for Reboot, Logoff that is Reboot, although
// Logoff is properly last.
TEST_F(PlannerTest, StartRefusesAnEmptyProjectAndAMisplacedTerminalAction) {
  struct TRow {
    std::string Caption;
    bool Terminal;
  };
  struct TCase {
    const char* Name;
    std::vector<TRow> Actions;
    std::string Calls;
  };
  const TCase Cases[] = {
      {"empty", {}, "P, " + NothingToRun},
      {"terminal first",
       {{"Shutdown", true}, {"Message", false}},
       "P, " + TerminalNotLast("Shutdown")},
      {"first terminal named",
       {{"Reboot", true}, {"Logoff", true}},
       "P, " + TerminalNotLast("Reboot")},
      {"terminal last", {{"Message", false}, {"Shutdown", true}}, "P, S"},
      {"terminal alone", {{"Shutdown", true}}, "P, S"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Planner.Stop();
    Calls.Calls.clear();
    Project.Actions.clear();
    for (const TRow& Row : C.Actions)
      AddAction(Row.Caption, arContinue, Row.Terminal, Row.Caption);
    Planner.Start();
    EXPECT_EQ(Calls.Take(), C.Calls);
    // A refused start stays stopped, but keeps the new clones.
    EXPECT_EQ(Planner.State(), C.Calls == "P, S" ? psMonitoring : psStopped);
    EXPECT_EQ(Planner.ActionCount(), C.Actions.size());
  }
  // The accepted project runs from the posted check.
  F.Loop.runUntilIdle();
  EXPECT_EQ(Calls.Take(), "F");
  EXPECT_EQ(Planner.State(), psStopped);
}

TEST_F(PlannerTest, ChangingThePlannerWhileRunningRaisesAndChangesNothing) {
  AddEvent("A");
  AddAction("X");
  Planner.Start();
  ASSERT_EQ(Calls.Take(), "P, S");

  const std::vector<std::function<void()>> Operations = {
      [&] { Planner.Start(); },
      [&] { Planner.SetLogic(lgOr); },
      [&] { Planner.SetEvents({}); },
      [&] { Planner.SetActions({}); },
  };
  for (const auto& Operation : Operations) {
    try {
      Operation();
      ADD_FAILURE() << "no exception";
    } catch (const EKvPlanner& E) {
      EXPECT_STREQ(E.what(), Running);
    }
  }
  EXPECT_EQ(Calls.Take(), "");
  EXPECT_EQ(Planner.State(), psMonitoring);
  EXPECT_EQ(Planner.Logic(), lgAll);
  EXPECT_EQ(Planner.EventCount(), 1u);
  EXPECT_EQ(Planner.ActionCount(), 1u);
  EXPECT_TRUE(Active(0));
}

// Events start in row order. C logs its attempt and fails, so only A and B, which did start, are
// stopped again, and D is never reached.
TEST_F(PlannerTest, AnEventThatCannotStartStopsTheOthersAndIsReported) {
  AddEvent("A");
  AddEvent("B");
  AddEvent("C").StartError = "no lid switch";
  AddEvent("D");
  AddAction("X");
  Planner.Start();
  EXPECT_EQ(Calls.Take(), "P, " + StartFailure("no lid switch"));
  EXPECT_EQ(World.Take(), "start A, start B, start C, stop A, stop B");
  EXPECT_EQ(Planner.State(), psStopped);
  // The check Start still posts finds the planner stopped.
  F.Loop.advance(5000);
  EXPECT_EQ(Calls.Take(), "");
  EXPECT_EQ(World.Take(), "");
}

// The error box runs a nested loop, so a second Start can succeed while the first still shows its
// failure. The outer call then finds the planner monitoring and must not log another S for it.
TEST_F(PlannerTest, AStartFromTheErrorBoxIsNotReportedStartedTwice) {
  TFakeEvent& Row = AddEvent("A");
  Row.StartError = "busy";
  bool Retried = false;
  Calls.Hook = [&](const std::string& Call) {
    if (Call != "E" || Retried)
      return;
    Retried = true;
    Row.StartError.clear();
    Planner.Start();  // from the nested loop of the error box
  };
  Planner.Start();
  EXPECT_EQ(Calls.Take(), "P, " + StartFailure("busy") + ", P, S");
  EXPECT_EQ(Planner.State(), psMonitoring);
  EXPECT_TRUE(Active(0));
}

// lgAll keeps no memory of earlier triggers: A alone and then B alone is not enough, and the run
// begins only when both hold at one check.
TEST_F(PlannerTest, AllNeedsEveryEventTriggeredAtTheSameCheck) {
  Project.Logic = lgAll;
  AddEvent("A");
  AddEvent("B");
  AddAction("X");
  Planner.Start();
  F.Loop.runUntilIdle();
  EXPECT_EQ(Calls.Take(), "P, S");

  Set("A", true);
  Tick();
  EXPECT_EQ(Planner.GetEventStatus(0), "<Triggered>");
  EXPECT_EQ(Planner.GetEventStatus(1), "watching B");
  Set("A", false);
  Set("B", true);
  Tick();
  EXPECT_EQ(Planner.State(), psMonitoring);
  EXPECT_EQ(Planner.GetEventStatus(0), "watching A");
  EXPECT_EQ(World.Count("exec X"), 0);

  Set("A", true);
  Tick();
  EXPECT_EQ(Calls.Take(), "F");
  EXPECT_EQ(World.Take(), "start A, start B, stop A, stop B, exec X");
  EXPECT_EQ(Planner.State(), psStopped);
}

// lgAnd remembers: an event that has triggered is stopped and stays satisfied whatever its
// condition does later. C ends by itself, and the single "stop C" shows that the planner does not
// stop it again.
TEST_F(PlannerTest, AndStopsEachEventOnceItHasTriggeredAndKeepsItsLatch) {
  Project.Logic = lgAnd;
  AddEvent("A");
  AddEvent("B");
  AddEvent("C").OneShot = true;  // stops itself before it reports
  AddAction("X");
  Planner.Start();
  F.Loop.runUntilIdle();
  World.Journal.clear();

  Set("A", true);
  Set("C", true);
  Tick();
  EXPECT_EQ(World.Take(), "stop A, stop C");
  EXPECT_FALSE(Active(0));
  EXPECT_TRUE(Active(1));
  EXPECT_EQ(Planner.GetEventStatus(0), "<Triggered>");
  EXPECT_EQ(Planner.GetEventStatus(2), "<Triggered>");

  // A no longer holds, but it has triggered once: that is enough.
  Set("A", false);
  Set("B", true);
  Tick();
  EXPECT_EQ(World.Take(), "stop B, exec X");
  EXPECT_EQ(Calls.Take(), "P, S, F");
}

TEST_F(PlannerTest, OrNeedsAnyOneEvent) {
  Project.Logic = lgOr;
  AddEvent("A");
  AddEvent("B");
  AddAction("X");
  Planner.Start();
  Tick();
  Tick();
  EXPECT_EQ(Planner.State(), psMonitoring);
  Set("B", true);
  Tick();
  EXPECT_EQ(Calls.Take(), "P, S, F");
  EXPECT_EQ(World.Count("exec X"), 1);
}

// Each unsatisfied check starts the first event that has no latch, in row order. It does not ask
// whether that event runs already, so an event must bear a repeated start, and the journal can
// hold the same one twice.
TEST_F(PlannerTest, OneByOneStartsTheEventsInTurnAndRestartsOneThatDropsBack) {
  Project.Logic = lgOneByOne;
  AddEvent("A");
  AddEvent("B");
  AddEvent("C");
  AddAction("X");
  Planner.Start();
  F.Loop.runUntilIdle();
  // StartEvents and the first check both start the first event.
  EXPECT_EQ(World.Take(), "start A, start A");
  EXPECT_TRUE(Active(0));
  EXPECT_FALSE(Active(1));
  EXPECT_FALSE(Active(2));

  Set("A", true);
  Tick();
  EXPECT_EQ(World.Take(), "start B");
  // Every unsatisfied check starts the first event left, even while it runs.
  F.Loop.PostMessage(Planner.WindowHandle(), WM_PLANNERCHECK);
  F.Loop.runUntilIdle();
  EXPECT_EQ(World.Take(), "start B");
  Set("B", true);
  Tick();
  EXPECT_EQ(World.Take(), "start C");
  EXPECT_TRUE(Active(0));  // triggered events keep being watched

  // A level condition that drops back clears its latch: that event is started again.
  Set("A", false);
  Tick();
  EXPECT_EQ(World.Count("start A"), 1);
  EXPECT_EQ(World.Count("exec X"), 0);
  World.Journal.clear();

  // A and C rise at the same tick but report in turn. After A's report C is still open and is
  // started once more; after C's the list is complete and all three are stopped before X executes.
  Set("A", true);
  Set("C", true);
  Tick();
  EXPECT_EQ(World.Take(), "start C, stop A, stop B, stop C, exec X");
  EXPECT_EQ(Calls.Take(), "P, S, F");
}

// B is first started when A triggers, long after S. A failure there logs T before the error,
// whereas a failure inside Start logs no T, since that run was never reported as started.
TEST_F(PlannerTest, OneByOneEventThatCannotStartLaterEndsTheRun) {
  Project.Logic = lgOneByOne;
  AddEvent("A");
  AddEvent("B").StartError = "no network interface";
  AddAction("X");
  Planner.Start();
  F.Loop.runUntilIdle();
  ASSERT_EQ(Calls.Take(), "P, S");

  Set("A", true);
  Tick();
  EXPECT_EQ(Calls.Take(), "T, " + StartFailure("no network interface"));
  EXPECT_EQ(Planner.State(), psStopped);
  EXPECT_FALSE(Active(0));
  // Nothing is left running to fail again.
  F.Loop.advance(10000);
  EXPECT_EQ(Calls.Take(), "");
  EXPECT_TRUE(F.Reporter.Reports.empty());
  EXPECT_EQ(World.Count("exec X"), 0);
}

// With no events, three of the logics have nothing to wait for and are satisfied at the first
// check. lgOr needs one triggered event, which cannot come, so it monitors until stopped.
TEST_F(PlannerTest, ProjectsWithoutEventsDependOnTheLogic) {
  struct TCase {
    TKvLogic Logic;
    const char* AfterCheck;
    TKvPlannerState State;
  };
  const TCase Cases[] = {
      {lgAll, "F", psStopped},
      {lgAnd, "F", psStopped},
      {lgOneByOne, "F", psStopped},
      {lgOr, "", psMonitoring},
  };
  AddAction("X");
  for (const TCase& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Logic));
    Project.Logic = C.Logic;
    Planner.Start();
    EXPECT_EQ(Calls.Take(), "P, S");  // nothing runs before the loop delivers the check
    F.Loop.runUntilIdle();
    EXPECT_EQ(Calls.Take(), C.AfterCheck);
    EXPECT_EQ(Planner.State(), C.State);
    Planner.Stop();
    Calls.Take();
  }
}

// No S comes first, because RunActions goes straight to the actions. In the arExit row the X
// logged in Calls is the exit notification, not the action X; the run has already been stopped by
// then.
TEST_F(PlannerTest, OutcomesDecideHowTheRunEnds) {
  struct TCase {
    int Outcome;
    const char* Calls;
    const char* Executed;
    TKvPlannerState State;
  };
  const TCase Cases[] = {
      {arContinue, "P, F", "exec X, exec Y", psStopped}, {arCancel, "P, T", "exec X", psStopped},
      {arRestart, "P, T, P, S", "exec X", psMonitoring}, {arExit, "P, T, X", "exec X", psStopped},
      {7, "P, F", "exec X, exec Y", psStopped},  // any other value goes on
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Outcome);
    Planner.Stop();
    Calls.Take();
    Project.Actions.clear();
    Project.Events.clear();
    Project.Logic = lgOr;  // a restarted run waits for its event
    AddEvent("A");
    AddAction("X", C.Outcome);
    AddAction("Y");
    World.Journal.clear();
    Planner.RunActions();
    EXPECT_EQ(Calls.Take(), C.Calls);
    std::string Executed;
    for (const auto& Line : World.Journal)
      if (Line.rfind("exec", 0) == 0)
        Executed += (Executed.empty() ? "" : ", ") + Line;
    EXPECT_EQ(Executed, C.Executed);
    EXPECT_EQ(Planner.State(), C.State);
  }
}

// The journal fixes the order: stop the event, execute X, then free the old clones and start a new
// A. Y is not executed, because the restart replaces the rest of the run.
TEST_F(PlannerTest, RestartFromACheckRunsTheWholeStartAgainWithFreshClones) {
  Project.Logic = lgAll;
  AddEvent("A");
  TFakeAction& Row = AddAction("X", arRestart);
  AddAction("Y");
  Planner.Start();
  Set("A", true);
  Tick();
  EXPECT_EQ(Calls.Take(), "P, S, T, P, S");
  // The executing action was freed by the new preparation, after it had returned.
  EXPECT_EQ(World.Take(), "start A, stop A, exec X, free A, free X, free Y, start A");
  EXPECT_EQ(Planner.State(), psMonitoring);

  Row.Outcome = arContinue;  // the rows are what the next run clones
  Planner.Stop();
  Planner.Start();
  Tick();
  EXPECT_EQ(Calls.Take(), "T, P, S, F");
}

TEST_F(PlannerTest, NowDependsOnTheState) {
  // Stopped: prepared and run at once, without the start checks and without OnStarted.
  AddAction("Shut", arContinue, true, "Shutdown");
  AddAction("X");
  Planner.RunActions();
  EXPECT_EQ(Calls.Take(), "P, F");
  EXPECT_EQ(World.Take(), "exec Shut, exec X");

  // Monitoring: the events are stopped without OnStopped.
  Project.Actions.clear();
  AddEvent("A");
  AddAction("X");
  World.Journal.clear();
  Planner.Start();
  Planner.RunActions();
  EXPECT_EQ(Calls.Take(), "P, S, F");
  // The free lines belong to the clones of the finished run, which live until the next
  // preparation. RunActions then executes the clones Start made, so Calls has only one P.
  EXPECT_EQ(World.Take(), "free Shut, free X, start A, stop A, exec X");

  // Executing: a warning and nothing else.
  World.During["X"] = [&] { Planner.RunActions(); };
  Planner.RunActions();
  EXPECT_EQ(Calls.Take(), "P, " + AlreadyExecuting + ", F");
  EXPECT_EQ(World.Count("exec X"), 1);

  // An empty project from idle just finishes.
  Project.Actions.clear();
  Project.Events.clear();
  Planner.RunActions();
  EXPECT_EQ(Calls.Take(), "P, F");
}

// RunActions lets the action's exception out to its caller, but first goes back to psStopped and
// logs T instead of F. Y, after the failing action, is not executed.
TEST_F(PlannerTest, AnActionThatRaisesFromIdleLeavesThePlannerStopped) {
  AddAction("X").Error = "invalid mask";
  AddAction("Y");
  try {
    Planner.RunActions();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "invalid mask");
  }
  EXPECT_EQ(Calls.Take(), "P, T");
  EXPECT_EQ(Planner.State(), psStopped);
  EXPECT_EQ(World.Count("exec Y"), 0);
  // Nothing is stuck: the next start works.
  Project.Actions.clear();
  AddAction("Y");
  Planner.Start();
  F.Loop.runUntilIdle();
  EXPECT_EQ(Calls.Take(), "P, S, F");
}

TEST_F(PlannerTest, AnActionThatRaisesAfterACheckStopsThePlannerBeforeTheErrorShows) {
  AddEvent("A");
  AddAction("X").Error = "invalid mask";
  AddAction("Y");
  Planner.Start();
  Set("A", true);
  std::string StateWhenReported;
  // Looks at the reports at the very moment of the stop: an empty list means the stop came before
  // the error was shown. Without any stop the string would stay empty.
  Planner.OnStopped = [&] {
    StateWhenReported = F.Reporter.Reports.empty() ? "stopped first" : "late";
  };
  Tick();
  EXPECT_EQ(F.Reporter.Reports, std::vector<std::string>{"invalid mask"});
  EXPECT_EQ(StateWhenReported, "stopped first");
  EXPECT_EQ(Planner.State(), psStopped);
  EXPECT_FALSE(Active(0));
  EXPECT_EQ(World.Count("exec Y"), 0);
  // Nothing is stuck: the next start works.
  Planner.Start();
  EXPECT_EQ(Planner.State(), psMonitoring);
}

// Start accepts 7; the check raises and the loop reports it without stopping the planner. Each
// further check therefore reports again: one for the posted check, a second when A triggers.
TEST_F(PlannerTest, UnknownLogicRaisesAtTheCheckAndLeavesTheRunAsItWas) {
  Project.Logic = static_cast<TKvLogic>(7);
  AddEvent("A");
  AddAction("X");
  Planner.Start();  // not validated when set
  EXPECT_EQ(Planner.Logic(), 7);
  F.Loop.runUntilIdle();
  EXPECT_EQ(F.Reporter.Reports, std::vector<std::string>{"Unknown logic value: 7"});
  EXPECT_EQ(Planner.State(), psMonitoring);
  EXPECT_TRUE(Active(0));
  Set("A", true);
  Tick();
  EXPECT_EQ(F.Reporter.Reports.size(), 2u);
  EXPECT_EQ(Planner.GetEventStatus(0), "<Triggered>");
  EXPECT_EQ(World.Count("exec X"), 0);
  EXPECT_EQ(Calls.Take(), "P, S");
}

// With no events and lgAll, the posted check would execute X on delivery, so a missing "exec X"
// shows that Stop made it void. The second Stop logs no T.
TEST_F(PlannerTest, StopDropsTheChecksStillOnTheWay) {
  AddAction("X");
  Planner.Start();
  Planner.Stop();
  Planner.Stop();  // already stopped: nothing
  F.Loop.runUntilIdle();
  EXPECT_EQ(Calls.Take(), "P, S, T");
  EXPECT_EQ(World.Count("exec X"), 0);
}

TEST_F(PlannerTest, EventStatusAndCaptionByIndex) {
  AddEvent("A");
  EXPECT_EQ(Planner.GetEventStatus(0), "");
  Planner.Start();
  EXPECT_EQ(Planner.GetEventCaption(0), "Fake Event");
  EXPECT_EQ(Planner.GetEventStatus(0), "watching A");
  for (int Index : {-1, 1, 1000}) {
    EXPECT_EQ(Planner.GetEventCaption(Index), "");
    EXPECT_EQ(Planner.GetEventStatus(Index), "");
  }
}

// Ticks are 32-bit milliseconds. The run starts 500 below the wrap; 1500 ms later the counter
// reads 1000, and the unsigned difference 1000 - 0xFFFFFE0C is again 1500.
TEST_F(PlannerTest, RunningTimeCountsAcrossTheTickWrap) {
  F.Loop.SetTickBase(0xFFFFFFFFull - 499);
  AddEvent("A");
  Planner.Start();
  EXPECT_EQ(Planner.StartTick(), 0xFFFFFFFFu - 499);
  F.Loop.advance(1500);
  EXPECT_EQ(Planner.GetRunningTime(), 1500u);
}

TEST_F(PlannerTest, FreeingThePlannerFreesItsItemsWithoutStoppingThem) {
  AddEvent("A");
  AddAction("X");
  {
    TKvPlanner Other(Ctx);
    TPlannerRecorder OtherCalls(Other, Project);
    Other.Start();
    World.Journal.clear();
  }
  EXPECT_EQ(World.Take(), "free A, free X");
  F.Loop.runUntilIdle();  // its posted check went with its window
  EXPECT_TRUE(F.Reporter.Reports.empty());
}

// A modal window open during a run keeps the loop going: Stop acts at once, Start and Now wait
// until the run has returned, so its actions are never freed under it.
TEST_F(PlannerTest, StartAndNowDuringARunWaitForItToReturn) {
  struct TCase {
    const char* Name;
    std::function<void()> Script;
    const char* Calls;
  };
  const TCase Cases[] = {
      {"start", [&] { Planner.Start(); }, "T, F, P, S"},
      {"now", [&] { Planner.RunActions(); }, "T, F, P, F"},
      {"last wins",
       [&] {
         Planner.Start();
         Planner.RunActions();
       },
       "T, F, P, F"},
      {"dropped by a later stop",
       [&] {
         Planner.Start();
         Planner.Stop();
       },
       "T, F"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Planner.Stop();
    Calls.Take();
    Project.Events.clear();
    Project.Actions.clear();
    Project.Logic = lgOr;
    AddEvent("A");
    AddAction("X");
    AddAction("Y");
    World.Journal.clear();
    int Runs = 0;
    // Stands for a modal window opened by X. The loop advances once before and once after the
    // script, and the second time shows that the request waits although messages are being
    // handled.
    World.During["X"] = [&] {
      // In the "now" cases X executes twice. Without this counter each execution would ask for
      // another run, and the loop would never become idle.
      if (Runs++ > 0)
        return;
      F.Loop.advance(3000);
      Planner.Stop();
      C.Script();
      F.Loop.advance(3000);
    };
    Planner.RunActions();
    F.Loop.runUntilIdle();
    // F follows T because the stopped run still goes on to its last action. After that only the
    // latest request counts: "last wins" has one more P, not two.
    EXPECT_EQ(Calls.Take(), std::string("P, ") + C.Calls);
    // The interrupted run went on to its end before anything was replaced.
    auto X = std::find(World.Journal.begin(), World.Journal.end(), "exec X");
    ASSERT_NE(X, World.Journal.end());
    ASSERT_NE(X + 1, World.Journal.end());
    EXPECT_EQ(*(X + 1), "exec Y");
    World.Journal.clear();
    // The hook refers to this round's Runs and C, so it must not outlive them.
    World.During.clear();
  }
}

// Stop sets psStopped while X is still executing, so the state alone cannot tell whether a change
// is allowed. Replacing or clearing the actions here would free the one whose code is still
// running.
TEST_F(PlannerTest, ContentsCannotChangeWhileAnActionIsOnTheStack) {
  AddAction("X");
  std::vector<std::string> Errors;
  World.During["X"] = [&] {
    Planner.Stop();  // stopped, yet the run is still on the stack
    const std::vector<std::function<void()>> Operations = {
        [&] { Planner.Clear(); },
        [&] { Planner.SetLogic(lgOr); },
        [&] { Planner.SetEvents({}); },
        [&] { Planner.SetActions({}); },
    };
    for (const auto& Operation : Operations) {
      try {
        Operation();
      } catch (const EKvPlanner& E) {
        Errors.push_back(E.what());
      }
    }
  };
  Planner.RunActions();
  EXPECT_EQ(Errors, std::vector<std::string>(4, Running));
  EXPECT_EQ(Planner.ActionCount(), 1u);
  EXPECT_EQ(Calls.Take(), "P, T, F");
}

// The hook's Start is held back, and the exception that ends the run must not lose it. The single
// T is from the hook's Stop; the failure adds no other.
TEST_F(PlannerTest, AStartHeldBackDuringARunThatRaisesStillHappens) {
  AddAction("X").Error = "no display";
  World.During["X"] = [&] {
    Planner.Stop();
    Planner.Start();
  };
  EXPECT_THROW(Planner.RunActions(), Exception);
  EXPECT_EQ(Calls.Take(), "P, T");
  // The held start clones the rows it finds when the loop carries it out, so Y runs and the
  // failing X does not.
  Project.Actions.clear();
  AddAction("Y");
  F.Loop.runUntilIdle();
  EXPECT_EQ(Calls.Take(), "P, S, F");
}

// After Abort nothing the run still has to do is carried out: not Y, not the restart or exit that
// X returns, not the held start. Calls ends with the T of the hook's Stop, without an F.
TEST_F(PlannerTest, NoFurtherActionRunsOnceTheProgramIsClosing) {
  for (int Outcome : {arContinue, arCancel, arRestart, arExit}) {
    SCOPED_TRACE(Outcome);
    TKvPlanner Closing(Ctx);
    TPlannerRecorder ClosingCalls(Closing, Project);
    Project.Actions.clear();
    AddAction("X", Outcome);
    AddAction("Y");
    World.During["X"] = [&] {
      Closing.Stop();
      Closing.Start();  // held back, then never carried out
      Closing.Abort();
    };
    Closing.RunActions();
    F.Loop.runUntilIdle();
    EXPECT_EQ(ClosingCalls.Take(), "P, T");
    EXPECT_EQ(World.Count("exec Y"), 0);
    EXPECT_EQ(World.Count("exec X"), 1);
    World.Journal.clear();
  }
}

}  // namespace
