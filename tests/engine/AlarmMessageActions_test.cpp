// The Alarm and Message actions against a scripted UI port, alone and inside a planner run.
#include "engine/MyKvActionsAlarm.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/MyPlanner.h"
#include "kit/FakeContext.h"
#include "kit/FakeItems.h"

namespace {

class AlarmMessageTest : public ::testing::Test {
 protected:
  AlarmMessageTest() { RegisterActionTypes(Types, Ctx); }
  ~AlarmMessageTest() override { FreeActionList(Types); }

  std::unique_ptr<TKvActionMessage> Message(const std::string& Text) {
    auto Action = std::make_unique<TKvActionMessage>(Ctx);
    Action->SetConfigString(Text);
    return Action;
  }
  // A project of the given row, then a fake action "Y" that shows whether the run went on.
  void Project(std::unique_ptr<TKvActionObject> Row) {
    Proj.Actions.clear();
    Proj.Events.clear();
    Proj.Logic = lgOr;  // a restarted run waits for its event
    auto Event = std::make_unique<TFakeEvent>(Ctx, World);
    Event->Name = "A";
    Proj.Events.push_back(std::move(Event));
    Proj.Actions.push_back(std::move(Row));
    auto Next = std::make_unique<TFakeAction>(Ctx, World);
    Next->Name = "Y";
    Proj.Actions.push_back(std::move(Next));
    World.Journal.clear();
    Calls.Calls.clear();
  }

  TFakeContext F;
  TFakeWorld World;
  TFakeUiPort Ui;
  TKvContext Ctx{F.Context, nullptr, &Ui};
  TKvActions Types;
  TFakeProject Proj;
  TKvPlanner Planner{Ctx};
  TPlannerRecorder Calls{Planner, Proj};
};

TEST_F(AlarmMessageTest, RegisteredTypes) {
  auto Alarm = CreateActionByID(Types, "alarm");
  auto Msg = CreateActionByID(Types, "MESSAGE");
  ASSERT_TRUE(Alarm && Msg);
  EXPECT_EQ(Alarm->Caption, "Alarm");
  EXPECT_TRUE(Alarm->CanRunDirectly);
  EXPECT_FALSE(Alarm->Terminal);
  EXPECT_EQ(Alarm->GetConfigString(), "");
  EXPECT_EQ(Alarm->GetDescription(), "");
  EXPECT_EQ(Msg->Caption, "Message");
  EXPECT_FALSE(Msg->CanRunDirectly);
  EXPECT_FALSE(Msg->Terminal);
  // The defaults of a new action, in the order the keys are written.
  EXPECT_EQ(Msg->GetConfigString(),
            "TEXT=;SECONDS=10;MINIMIZEALLWINDOWS=True;DISABLERESTART=False;"
            "DISABLECANCEL=False;DISABLEEXIT=False;STAYONTOP=False;");
  // The web and the command line run only what may run directly.
  ExecuteActionByCaption(Types, "Message");
  EXPECT_TRUE(Ui.Messages.empty());
  ExecuteActionByCaption(Types, "Alarm");
  EXPECT_EQ(Ui.Alarms, 1);
}

TEST_F(AlarmMessageTest, TheWindowGetsTheSettings) {
  struct TCase {
    const char* Text;
    TKvMessageRequest Expected;
  };
  const TCase Cases[] = {
      {"TEXT=Lunch%0D%0Atime;SECONDS=90;MINIMIZEALLWINDOWS=True;DISABLERESTART=True;"
       "DISABLECANCEL=False;DISABLEEXIT=1;STAYONTOP=true;",
       {"Lunch\r\ntime", 90, false, true, true, true, true}},
      {"DISABLECANCEL=TRUE;TEXT=x;SECONDS=5;", {"x", 5, true, false, false, false, false}},
      // Missing keys read as empty, 0 and False, not as the new action's defaults.
      {"", {"", 0, false, false, false, false, false}},
      {"SECONDS=abc;", {"", 0, false, false, false, false, false}},
      {"SECONDS=-7;", {"", -7, false, false, false, false, false}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    Ui.Messages.clear();
    auto Action = Message(C.Text);
    TKvActionResult Outcome = arContinue;
    Action->Execute(Outcome);
    EXPECT_EQ(Outcome, arContinue);
    ASSERT_EQ(Ui.Messages.size(), 1u);
    const TKvMessageRequest& R = Ui.Messages[0];
    EXPECT_EQ(R.Text, C.Expected.Text);
    EXPECT_EQ(R.Seconds, C.Expected.Seconds);
    EXPECT_EQ(R.DisableCancel, C.Expected.DisableCancel);
    EXPECT_EQ(R.DisableRestart, C.Expected.DisableRestart);
    EXPECT_EQ(R.DisableExit, C.Expected.DisableExit);
    EXPECT_EQ(R.StayOnTop, C.Expected.StayOnTop);
    EXPECT_EQ(R.MinimizeAllWindows, C.Expected.MinimizeAllWindows);
  }
  // A new action minimises and counts down ten seconds.
  Ui.Messages.clear();
  TKvActionMessage Fresh(Ctx);
  RunAction(Fresh);
  ASSERT_EQ(Ui.Messages.size(), 1u);
  EXPECT_TRUE(Ui.Messages[0].MinimizeAllWindows);
  EXPECT_EQ(Ui.Messages[0].Seconds, 10);
}

TEST_F(AlarmMessageTest, TheChoiceDecidesHowTheRunGoesOn) {
  struct TCase {
    TKvMessageChoice Choice;
    const char* Calls;
    bool NextRuns;
    TKvPlannerState State;
  };
  const TCase Cases[] = {
      {mcNone, "P, F", true, psStopped},     // the countdown ran out
      {mcOK, "P, F", true, psStopped},       //
      {mcCancel, "P, T", false, psStopped},  //
      {mcRestart, "P, T, P, S", false, psMonitoring},
      {mcExit, "P, T, X", false, psStopped},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(int(C.Choice));
    Planner.Stop();
    Project(Message("TEXT=Go on?;SECONDS=3;"));
    TKvPlannerState During = psStopped;
    Ui.OnMessage = [&](const TKvMessageRequest&) {
      During = Planner.State();
      return C.Choice;
    };
    Planner.RunActions();
    EXPECT_EQ(During, psExecuting);
    EXPECT_EQ(Calls.Take(), C.Calls);
    EXPECT_EQ(World.Count("exec Y"), C.NextRuns ? 1 : 0);
    EXPECT_EQ(Planner.State(), C.State);
  }
}

TEST_F(AlarmMessageTest, TheAlarmLeavesTheOutcomeAlone) {
  Project(CreateActionByID(Types, "Alarm"));
  // While the window is up the loop keeps serving timers.
  std::uint64_t Shown = 0;
  Ui.OnAlarm = [&] {
    F.Loop.advance(2500);
    Shown = F.Loop.ElapsedMs();
  };
  Planner.RunActions();
  EXPECT_EQ(Ui.Alarms, 1);
  EXPECT_EQ(Shown, 2500u);
  EXPECT_EQ(Calls.Take(), "P, F");
  EXPECT_EQ(World.Count("exec Y"), 1);
}

TEST_F(AlarmMessageTest, AnErrorFromTheWindowEndsTheRun) {
  const std::vector<std::function<void()>> Windows = {
      [&] {
        Project(CreateActionByID(Types, "Alarm"));
        Ui.OnAlarm = [] { throw std::runtime_error("no display"); };
      },
      [&] {
        Project(Message("MINIMIZEALLWINDOWS=True;"));
        Ui.OnMessage = [](const TKvMessageRequest&) -> TKvMessageChoice {
          throw std::runtime_error("no display");
        };
      },
  };
  for (const auto& Arrange : Windows) {
    Planner.Stop();
    Arrange();
    EXPECT_THROW(Planner.RunActions(), std::runtime_error);
    EXPECT_EQ(World.Count("exec Y"), 0);
    EXPECT_EQ(Planner.State(), psStopped);
  }
}

TEST_F(AlarmMessageTest, ClosingTheProgramDuringTheWindowRunsNothingMore) {
  // The program ends while the window is up: the window returns as if its countdown ran out.
  Project(Message("TEXT=x;"));
  Ui.OnMessage = [&](const TKvMessageRequest&) {
    Planner.Abort();
    return mcNone;
  };
  Planner.RunActions();
  F.Loop.runUntilIdle();
  EXPECT_EQ(World.Count("exec Y"), 0);
  EXPECT_EQ(Calls.Take(), "P");
}

TEST_F(AlarmMessageTest, WithoutAWindowNothingIsShown) {
  TKvContext NoGui{F.Context};
  TKvActions Both;
  Both.push_back(std::make_unique<TKvActionAlarm>(NoGui));
  Both.push_back(std::make_unique<TKvActionMessage>(NoGui));
  for (auto& Action : Both) {
    TKvActionResult Outcome = arContinue;
    EXPECT_NO_THROW(Action->Execute(Outcome));
    EXPECT_EQ(Outcome, arContinue);
  }
}

TEST_F(AlarmMessageTest, Description) {
  struct TCase {
    const char* Text;
    const char* Description;
  };
  const TCase Cases[] = {
      {"TEXT=Lunch;SECONDS=90;MINIMIZEALLWINDOWS=True;",
       "\"Lunch\" for 1 mins 30 secs (minimize all)"},
      {"TEXT=a;SECONDS=59;", "\"a\" for 59 seconds"},
      {"TEXT=a;SECONDS=60;", "\"a\" for 1 mins"},
      {"TEXT=a;SECONDS=61;", "\"a\" for 1 mins 1 secs"},
      {"TEXT=a;SECONDS=120;", "\"a\" for 2 mins"},
      {"TEXT=a;SECONDS=3600;", "\"a\" for 60 mins"},
      {"SECONDS=0;", "\"\" for 0 seconds"},
      {"TEXT=a;SECONDS=-5;", "\"a\" for -5 seconds"},
      {"TEXT=12345678901234567890;", "\"12345678901234567890\" for 0 seconds"},
      {"TEXT=123456789012345678901;", "\"12345678901234567...\" for 0 seconds"},
      // Characters, not bytes: a cut never splits one.
      {"TEXT=\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"
       "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4xyz;",
       "\"\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"
       "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4...\" for 0 seconds"},
      // The options keep one order whatever order the keys had.
      {"DISABLEEXIT=True;DISABLERESTART=True;DISABLECANCEL=True;STAYONTOP=True;"
       "MINIMIZEALLWINDOWS=True;TEXT=t;SECONDS=5;",
       "\"t\" for 5 seconds (minimize all) (on top) (no cancel) (no restart) (no exit)"},
      {"DISABLEEXIT=True;STAYONTOP=True;TEXT=t;SECONDS=5;",
       "\"t\" for 5 seconds (on top) (no exit)"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(Message(C.Text)->GetDescription(), C.Description);
  }
}

TEST_F(AlarmMessageTest, SettingsSurviveACloneWithTheirLineBreaks) {
  auto Original =
      Message("TEXT=one%0D%0Atwo%0Dthree;SECONDS=75;DISABLECANCEL=True;STAYONTOP=True;");
  const std::string Text = Original->GetConfigString();
  EXPECT_EQ(Text,
            "TEXT=one%0D%0Atwo%0Dthree;SECONDS=75;MINIMIZEALLWINDOWS=False;DISABLERESTART=False;"
            "DISABLECANCEL=True;DISABLEEXIT=False;STAYONTOP=True;");
  EXPECT_EQ(CloneAction(*Original)->GetConfigString(), Text);
}

TEST(LineBreaks, BetweenSettingsAndWidgets) {
  struct TCase {
    const char* In;
    const char* LF;
    const char* CRLF;
  };
  const TCase Cases[] = {
      {"", "", ""},
      {"a\r\nb", "a\nb", "a\r\nb"},
      {"a\nb", "a\nb", "a\r\nb"},
      {"a\rb", "a\nb", "a\r\nb"},
      {"a\r\r\nb\n\r", "a\n\nb\n\n", "a\r\n\r\nb\r\n\r\n"},
      {"\n", "\n", "\r\n"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.In);
    EXPECT_EQ(LineBreaksToLF(C.In), C.LF);
    EXPECT_EQ(LineBreaksToCRLF(C.In), C.CRLF);
  }
}

}  // namespace
