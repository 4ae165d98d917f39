// The Utilities action: what each setting does to a run, its Terminal flag and its pause.
#include "engine/MyKvActionsUtilities.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/MyPlanner.h"
#include "kit/FakeContext.h"
#include "kit/FakeItems.h"
#include "system/MyTimer.h"

namespace {

// The member order matters: Ctx takes F.Context, Planner takes Ctx, and Calls takes Planner and
// Proj. Destruction runs backwards, so the events and actions held in Proj go before the Ctx and
// World they were built with.
class UtilitiesTest : public ::testing::Test {
 protected:
  // The caller owns the result. It is not in Proj, so a test either runs it directly or moves it
  // into Proj.Actions itself.
  std::unique_ptr<TKvActionUtilities> Make(const std::string& Text) {
    auto Action = std::make_unique<TKvActionUtilities>(Ctx);
    Action->SetConfigString(Text);
    return Action;
  }
  TFakeAction& AddFake(const std::string& Name) {
    auto Action = std::make_unique<TFakeAction>(Ctx, World);
    Action->Name = Name;
    // Taken before the move, because Action is null afterwards. The object itself stays put on the
    // heap, so the reference holds until Proj.Actions drops the row.
    TFakeAction& Row = *Action;
    Proj.Actions.push_back(std::move(Action));
    return Row;
  }

  TFakeContext F;
  TFakeWorld World;
  TKvContext Ctx{F.Context};
  TFakeProject Proj;
  TKvPlanner Planner{Ctx};
  TPlannerRecorder Calls{Planner, Proj};
};

TEST_F(UtilitiesTest, EachSettingItsOutcomeFlagAndDescription) {
  struct TCase {
    const char* Text;
    TKvActionResult Outcome;
    bool Terminal;
    const char* Description;
    std::uint64_t PauseMs;
  };
  // Low byte examples: 257 is 256 + 1 and acts as 1, $102 is 256 + 2 and acts as 2, -253 is -256 +
  // 3 and acts as 3. The description shows the length as loaded, while the pause is held to 0 to
  // 9999 seconds, so -4 reads as -4 but waits 0 ms.
  const TCase Cases[] = {
      {"ACTION=1;PAUSESECONDS=10;", arExit, true, "Close application", 0},
      {"ACTION=2;PAUSESECONDS=10;", arRestart, true, "Restart events", 0},
      {"ACTION=3;PAUSESECONDS=10;", arContinue, false, "Pause for 10 seconds", 10000},
      {"ACTION=0;PAUSESECONDS=10;", arContinue, false, "", 0},
      {"", arContinue, false, "", 0},
      // Only the low byte of the number counts.
      {"ACTION=5;", arContinue, false, "", 0},
      {"ACTION=257;", arExit, true, "Close application", 0},
      {"ACTION=$102;", arRestart, true, "Restart events", 0},
      {"ACTION=-253;PAUSESECONDS=2;", arContinue, false, "Pause for 2 seconds", 2000},
      {"ACTION=x;", arContinue, false, "", 0},
      // The pause: a missing length is none; a negative one is none; a huge one is the longest
      // the editor can set.
      {"ACTION=3;", arContinue, false, "Pause for 0 seconds", 0},
      {"ACTION=3;PAUSESECONDS=0;", arContinue, false, "Pause for 0 seconds", 0},
      {"ACTION=3;PAUSESECONDS=-4;", arContinue, false, "Pause for -4 seconds", 0},
      {"ACTION=3;PAUSESECONDS=9999;", arContinue, false, "Pause for 9999 seconds", 9999000},
      {"ACTION=3;PAUSESECONDS=2147483647;", arContinue, false, "Pause for 2147483647 seconds",
       9999000},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    auto Action = Make(C.Text);
    // Checked before Execute: loading the text alone must set the flag.
    EXPECT_EQ(Action->Terminal, C.Terminal);
    EXPECT_EQ(Action->GetDescription(), C.Description);
    // The rows share one loop and each pause moves its virtual clock, so only the difference
    // belongs to this row.
    const std::uint64_t Before = F.Loop.ElapsedMs();
    TKvActionResult Outcome = arContinue;
    Action->Execute(Outcome);
    EXPECT_EQ(Outcome, C.Outcome);
    EXPECT_EQ(F.Loop.ElapsedMs() - Before, C.PauseMs);
  }
}

TEST_F(UtilitiesTest, TheFlagFollowsEveryLoad) {
  TKvActionUtilities Action(Ctx);
  // A fresh action has 10 seconds, whereas loading a text without PAUSESECONDS gives 0.
  EXPECT_EQ(Action.GetConfigString(), "ACTION=0;PAUSESECONDS=10;");
  EXPECT_FALSE(Action.Terminal);
  EXPECT_FALSE(Action.CanRunDirectly);
  // One object takes all four texts, alternating between true and false, so a flag that is set but
  // never cleared again fails at the second.
  for (const auto& [Text, Terminal] : std::initializer_list<std::pair<const char*, bool>>{
           {"ACTION=1;", true}, {"ACTION=3;", false}, {"ACTION=2;", true}, {"ACTION=0;", false}}) {
    SCOPED_TRACE(Text);
    Action.SetConfigString(Text);
    EXPECT_EQ(Action.Terminal, Terminal);
    // A clone carries the flag, since the planner checks clones.
    EXPECT_EQ(CloneAction(Action)->Terminal, Terminal);
  }
}

TEST_F(UtilitiesTest, ThePauseHandlesNothing) {
  // A timer due in the middle of the pause fires only once the loop runs again.
  TTimerEx Timer(F.Context);
  int Ticks = 0;
  Timer.SetInterval(1000);
  Timer.SetOnTimer([&](TTimerEx&) { ++Ticks; });
  Timer.SetEnabled(true);
  F.Loop.PostMessage(Timer.WindowHandle(), WM_USER);
  auto Pause = Make("ACTION=3;PAUSESECONDS=5;");
  TKvActionResult Outcome = arContinue;
  Pause->Execute(Outcome);
  EXPECT_EQ(F.Loop.ElapsedMs(), 5000u);
  // Five periods of 1000 ms have gone by on the clock, yet no tick was delivered.
  EXPECT_EQ(Ticks, 0);
  EXPECT_EQ(F.Loop.PendingPosts(), 1u);
  F.Loop.runUntilIdle();
  // How many of the missed periods are made up is left open; one tick is enough.
  EXPECT_GE(Ticks, 1);
}

TEST_F(UtilitiesTest, InARun) {
  struct TCase {
    const char* Name;
    const char* Text;
    bool Last;  // the Utilities row after the other action, else before it
    const char* Calls;
    int OtherRuns;
    TKvPlannerState State;
  };
  // Cases keeps pointers into this string, so it has to outlive the table.
  const std::string Refused =
      "P, W(Planner cannot start!\r\rTerminal action \"Utilities\" must be last on the list.)";
  const TCase Cases[] = {
      // The event fires once; the run then stops and starts again, closes, or finishes.
      {"restart last", "ACTION=2;", true, "P, S, T, P, S", 1, psMonitoring},
      {"restart first", "ACTION=2;", false, Refused.c_str(), 0, psStopped},
      {"close first", "ACTION=1;", false, Refused.c_str(), 0, psStopped},
      {"close last", "ACTION=1;", true, "P, S, T, X", 1, psStopped},
      {"pause first", "ACTION=3;PAUSESECONDS=1;", false, "P, S, F", 1, psStopped},
      {"nothing first", "ACTION=0;", false, "P, S, F", 1, psStopped},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A restart row ends in psMonitoring, so the planner is stopped before the project's rows are
    // replaced. The Take after it throws away whatever that stop recorded.
    Planner.Stop();
    Calls.Take();
    World.Journal.clear();
    Proj.Actions.clear();
    Proj.Events.clear();
    Proj.Logic = lgOr;
    auto Event = std::make_unique<TFakeEvent>(Ctx, World);
    Event->Name = "A";
    Proj.Events.push_back(std::move(Event));
    if (C.Last)
      AddFake("Y");
    Proj.Actions.push_back(Make(C.Text));
    if (!C.Last)
      AddFake("Y");
    Planner.Start();
    // Set only after Start, so the condition becomes true while the planner is already monitoring.
    World.Conditions["A"] = true;
    F.Loop.advance(1000);
    // World outlives the row, and a condition left true would already hold when the next row
    // starts.
    World.Conditions["A"] = false;
    EXPECT_EQ(Calls.Take(), C.Calls);
    EXPECT_EQ(World.Count("exec Y"), C.OtherRuns);
    EXPECT_EQ(Planner.State(), C.State);
  }
}

}  // namespace
