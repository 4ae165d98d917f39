// The Countdown and On Time events on the fake loop with virtual time.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/MyKvEventsTimed.h"
#include "engine/MyPlanner.h"
#include "kit/FakeContext.h"
#include "kit/FakeItems.h"
#include "platform/Exception.h"

namespace {

constexpr std::int64_t Day = 86400000;
constexpr std::int64_t Hour = 3600000;
constexpr std::int64_t Minute = 60000;
constexpr std::int64_t Second = 1000;
constexpr double FirstDay = 46000;  // any local date

TDateTime LocalTime(double Date, std::int64_t MsOfDay) {
  return Date + static_cast<double>(MsOfDay) / static_cast<double>(Day);
}

struct TimedEvents : ::testing::Test {
  TFakeContext F;
  TFakeEditors Editors;
  TKvContext Ctx{F.Context, &Editors.Factory};
  int Changes = 0;

  TimedEvents() {
    Editors.Add("Countdown");
    Editors.Add("OnTime");
  }
  template <class T>
  std::unique_ptr<T> Make(const std::string& Settings) {
    auto E = std::make_unique<T>(Ctx);
    E->SetConfigString(Settings);
    E->OnChange = [this](TKvEventObject&) { ++Changes; };
    return E;
  }
  void Advance(std::int64_t Ms) { F.Loop.advance(static_cast<std::uint64_t>(Ms)); }
  void SetClock(double Date, std::int64_t MsOfDay) { F.Loop.SetNow(LocalTime(Date, MsOfDay)); }
};

// ---------------------------------------------------------------------------------------------
// Countdown

TEST_F(TimedEvents, CountdownTriggersOnlyOnceItsTimeHasPassed) {
  struct TRow {
    const char* Settings;
    std::int64_t Ms;
    std::uint64_t TickBase;
  };
  const TRow Rows[] = {
      {"TIME=0:00:00;", 1 * Second, 1000000},  // 0 counts as one second
      {"", 1 * Second, 1000000},               // so does a missing key
      {"TIME=0:00:01;", 1 * Second, 1000000},
      {"TIME=0:10:00;", 600 * Second, 1000000},
      {"TIME=0:10:00;", 600 * Second, 0xFFFFFFFFull - 1000},      // across the tick count's wrap
      {"TIME=596:31:23;", 2147483 * Second, 1000000},             // the longest single timer period
      {"TIME=1193:02:48;", 4294968 * Second, 0xFFFFFFFFull - 5},  // seconds x 1000 above 32 bits
      {"TIME=9999:59:59;", 35999999 * Second, 1000000},           // the editor's longest
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Settings);
    // The tick count reads Row.TickBase at the start.
    F.Loop.SetTickBase(Row.TickBase - F.Loop.ElapsedMs());
    auto E = Make<TKvEventCountdown>(Row.Settings);
    Changes = 0;
    E->Start();
    EXPECT_TRUE(E->Active);
    Advance(Row.Ms - 1);
    EXPECT_FALSE(E->Triggered);
    EXPECT_TRUE(E->Active);
    EXPECT_NE(E->GetStatus(), "");
    Advance(1);
    EXPECT_TRUE(E->Triggered);
    EXPECT_FALSE(E->Active);
    EXPECT_FALSE(E->Timer.Enabled());
    EXPECT_EQ(E->GetStatus(), "");
    EXPECT_EQ(Changes, 1);
    // Latched: nothing more happens.
    Advance(Row.Ms * 2);
    EXPECT_TRUE(E->Triggered);
    EXPECT_EQ(Changes, 1);
  }
  EXPECT_TRUE(F.Reporter.Reports.empty());
}

TEST_F(TimedEvents, CountdownStatusCountsWholeSecondsFromTheFirstStart) {
  auto E = Make<TKvEventCountdown>("TIME=0:10:00;");
  EXPECT_EQ(E->GetStatus(), "");
  E->Start();
  EXPECT_EQ(E->GetStatus(), "Time left: 0:10:00");
  Advance(500);
  E->Start();  // a second start, as the one-by-one logic gives
  EXPECT_EQ(E->GetStatus(), "Time left: 0:10:00");
  Advance(74500);
  EXPECT_EQ(E->GetStatus(), "Time left: 0:08:45");
  Advance(999);
  EXPECT_EQ(E->GetStatus(), "Time left: 0:08:45");
  Advance(600 * Second - 75999 - 1);
  EXPECT_FALSE(E->Triggered);
  EXPECT_EQ(E->GetStatus(), "Time left: 0:00:01");
  Advance(1);
  EXPECT_TRUE(E->Triggered);
  EXPECT_EQ(Changes, 1);

  auto One = Make<TKvEventCountdown>("TIME=0:00:01;");
  One->Start();
  EXPECT_EQ(One->GetStatus(), "Time left: 0:00:01");

  // Beyond one timer period the status still counts down the whole time.
  auto Long = Make<TKvEventCountdown>("TIME=833:20:00;");  // 3,000,000 s
  Long->Start();
  Advance(2500000 * Second);
  EXPECT_EQ(Long->GetStatus(), "Time left: 138:53:20");
}

TEST_F(TimedEvents, CountdownStopAndRestart) {
  auto E = Make<TKvEventCountdown>("TIME=0:00:10;");
  E->Start();
  Advance(5 * Second);
  E->Stop();
  EXPECT_FALSE(E->Active);
  EXPECT_EQ(E->GetStatus(), "");
  Advance(20 * Second);
  EXPECT_FALSE(E->Triggered);

  // A new start counts the whole time again.
  E->Start();
  Advance(10 * Second - 1);
  EXPECT_FALSE(E->Triggered);
  Advance(1);
  EXPECT_TRUE(E->Triggered);

  // Stop leaves the latch; the next start clears it without a report.
  E->Stop();
  EXPECT_TRUE(E->Triggered);
  Changes = 0;
  E->Start();
  EXPECT_FALSE(E->Triggered);
  EXPECT_EQ(Changes, 0);
  Advance(10 * Second);
  EXPECT_TRUE(E->Triggered);
  EXPECT_EQ(Changes, 1);
}

TEST_F(TimedEvents, CountdownWithoutATimerCannotStart) {
  auto E = Make<TKvEventCountdown>("TIME=0:00:10;");
  F.Loop.FailTimers(true);
  try {
    E->Start();
    ADD_FAILURE() << "no exception";
  } catch (const EOutOfResources& Error) {
    EXPECT_STREQ(Error.what(), "Not enough timers available");
  }
  EXPECT_FALSE(E->Active);
  EXPECT_FALSE(E->Timer.Enabled());
}

TEST_F(TimedEvents, CountdownSettings) {
  struct TRow {
    const char* In;
    std::int32_t Time;
    const char* Out;
    const char* Description;
  };
  const TRow Rows[] = {
      {"TIME=0:10:00;", 600, "TIME=0:10:00;", "Wait 0:10:00"},
      {"time = 1:2:3;", 3723, "TIME=1:02:03;", "Wait 1:02:03"},
      {"TIME=10;", 0, "TIME=0:00:00;", "Wait 0:00:00"},
      {"", 0, "TIME=0:00:00;", "Wait 0:00:00"},
      {"TIME=1:x:3;", 3603, "TIME=1:00:03;", "Wait 1:00:03"},
      {"TIME=9999:59:59;", 35999999, "TIME=9999:59:59;", "Wait 9999:59:59"},
      // Only the low 32 bits of the seconds are kept.
      {"TIME=1193047:00:00;", 1904, "TIME=0:31:44;", "Wait 0:31:44"},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.In);
    auto E = Make<TKvEventCountdown>(Row.In);
    EXPECT_EQ(E->Time, Row.Time);
    EXPECT_EQ(E->GetConfigString(), Row.Out);
    EXPECT_EQ(E->GetDescription(), Row.Description);
  }
  TKvEventCountdown Fresh(Ctx);
  EXPECT_EQ(Fresh.Time, 600);
  EXPECT_EQ(Fresh.ID, "Countdown");
  EXPECT_EQ(Fresh.Caption, "Countdown");
}

TEST_F(TimedEvents, CountdownEditor) {
  auto E = Make<TKvEventCountdown>("TIME=12:34:56;");
  E->ConfigToEditor();
  ASSERT_EQ(Editors.Created.size(), 1u);
  TFakeEditor& Ed = *Editors.Created[0];
  EXPECT_EQ(Ed.Ints["UpDown_Hours"], 12);
  EXPECT_EQ(Ed.Ints["UpDown_Mins"], 34);
  EXPECT_EQ(Ed.Ints["UpDown_Secs"], 56);
  Ed.Ints["UpDown_Hours"] = 9999;
  E->EditorToConfig();
  EXPECT_EQ(E->Time, 9999 * 3600 + 34 * 60 + 56);

  // A negative time shows as 0:00:00; one longer than the editor holds as its longest hours.
  E->Time = -5;
  E->ConfigToEditor();
  EXPECT_EQ(Ed.Ints["UpDown_Hours"], 0);
  EXPECT_EQ(Ed.Ints["UpDown_Mins"], 0);
  EXPECT_EQ(Ed.Ints["UpDown_Secs"], 0);
  E->Time = 20000 * 3600 + 61;
  E->ConfigToEditor();
  EXPECT_EQ(Ed.Ints["UpDown_Hours"], 9999);
  EXPECT_EQ(Ed.Ints["UpDown_Mins"], 1);
  EXPECT_EQ(Ed.Ints["UpDown_Secs"], 1);

  // Without an editor (no desktop) both do nothing.
  TKvContext Bare{F.Context};
  TKvEventCountdown Headless(Bare);
  Headless.ConfigToEditor();
  Headless.EditorToConfig();
  EXPECT_EQ(Headless.Time, 600);
}

// ---------------------------------------------------------------------------------------------
// On Time

TEST_F(TimedEvents, OnTimeTriggersAtTheFirstTickAtOrAfterTheTimeOfDay) {
  struct TRow {
    const char* Name;
    const char* Settings;
    std::int64_t StartedAt;   // ms of FirstDay
    std::int64_t TriggersAt;  // ms since FirstDay's midnight: the first tick at or after
  };
  const TRow Rows[] = {
      {"a second before", "TIME=7:30:00;", 7 * Hour + 30 * Minute - Second, 7 * Hour + 30 * Minute},
      {"exactly at the time: today", "TIME=7:30:00;", 7 * Hour + 30 * Minute,
       7 * Hour + 30 * Minute + Second},
      {"a millisecond after: tomorrow", "TIME=7:30:00;", 7 * Hour + 30 * Minute + 1,
       Day + 7 * Hour + 30 * Minute + 1},
      {"midnight from just before it", "TIME=0:00:00;", Day - Second, Day},
      {"missing key is midnight", "", 12 * Hour, Day},
      {"hours ahead, tick phase from the start", "TIME=23:00:00;", 20 * Hour + 250,
       23 * Hour + 250},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    SetClock(FirstDay, Row.StartedAt);
    auto E = Make<TKvEventOnTime>(Row.Settings);
    Changes = 0;
    E->Start();
    Advance(Row.TriggersAt - Row.StartedAt - 1);
    EXPECT_FALSE(E->Triggered);
    EXPECT_TRUE(E->Active);
    Advance(1);
    EXPECT_TRUE(E->Triggered);
    EXPECT_FALSE(E->Active);
    EXPECT_FALSE(E->Timer.Enabled());
    EXPECT_EQ(E->GetStatus(), "");
    EXPECT_EQ(Changes, 1);
    Advance(2 * Day);
    EXPECT_EQ(Changes, 1);
  }
}

TEST_F(TimedEvents, OnTimeStatusAndASecondStart) {
  SetClock(FirstDay, 7 * Hour + 29 * Minute + 59 * Second + 999);
  auto E = Make<TKvEventOnTime>("TIME=7:30:00;");
  EXPECT_EQ(E->GetStatus(), "");
  E->Start();
  EXPECT_EQ(E->GetStatus(), "Time left: 0:00:00");
  // Started again just after the time of day: the target stays today's.
  Advance(2);
  E->Start();
  EXPECT_EQ(E->GetStatus(), "Time left: 0:00:00");
  Advance(997);
  EXPECT_FALSE(E->Triggered);
  Advance(1);  // the first tick, a second after the first start
  EXPECT_TRUE(E->Triggered);

  SetClock(FirstDay, 6 * Hour);
  auto Later = Make<TKvEventOnTime>("TIME=7:30:00;");
  Later->Start();
  EXPECT_EQ(Later->GetStatus(), "Time left: 1:30:00");
  Advance(500);
  EXPECT_EQ(Later->GetStatus(), "Time left: 1:29:59");
}

TEST_F(TimedEvents, OnTimeFollowsTheWallClock) {
  // The clock jumps over the target (a spring-forward night, or the user sets it): the first
  // tick after the jump triggers.
  SetClock(FirstDay, 1 * Hour + 59 * Minute + 59 * Second + 500);
  auto E = Make<TKvEventOnTime>("TIME=2:30:00;");
  E->Start();
  F.Loop.SetNow(LocalTime(FirstDay, 3 * Hour));
  EXPECT_FALSE(E->Triggered);
  Advance(Second);
  EXPECT_TRUE(E->Triggered);

  // The clock set back: the event waits for the time of day to come again.
  SetClock(FirstDay, 8 * Hour);
  auto Back = Make<TKvEventOnTime>("TIME=9:00:00;");
  Back->Start();
  F.Loop.SetNow(LocalTime(FirstDay, 7 * Hour));
  Advance(Hour + 59 * Minute);
  EXPECT_FALSE(Back->Triggered);
  Advance(Minute);
  EXPECT_TRUE(Back->Triggered);
}

TEST_F(TimedEvents, OnTimeSettings) {
  struct TRow {
    const char* In;
    const char* Out;
    const char* Description;
  };
  const TRow Rows[] = {
      {"TIME=7:30:00;", "TIME=7:30:00;", "At 7:30:00"},
      {"time=23:59:59;", "TIME=23:59:59;", "At 23:59:59"},
      {"TIME=25:00:00;", "TIME=0:00:00;", "At 0:00:00"},
      {"TIME=7:30;", "TIME=0:00:00;", "At 0:00:00"},
      {"", "TIME=0:00:00;", "At 0:00:00"},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.In);
    auto E = Make<TKvEventOnTime>(Row.In);
    EXPECT_EQ(E->GetConfigString(), Row.Out);
    EXPECT_EQ(E->GetDescription(), Row.Description);
  }
  TKvEventOnTime Fresh(Ctx);
  EXPECT_EQ(Fresh.GetDescription(), "At 0:00:00");
  EXPECT_EQ(Fresh.ID, "OnTime");
  EXPECT_EQ(Fresh.Caption, "On Time");

  // Start turns the time of day into a moment; a clone (what the planner runs) carries only the
  // settings text, so the row's settings are untouched.
  SetClock(FirstDay, 9 * Hour);
  auto Row = Make<TKvEventOnTime>("TIME=7:30:00;");
  auto Clone = CloneEvent(*Row);
  Clone->Start();
  EXPECT_EQ(Row->GetConfigString(), "TIME=7:30:00;");
  EXPECT_EQ(Clone->GetDescription(),
            "At " + std::to_string(static_cast<std::int64_t>(FirstDay + 1) * 24 + 7) + ":30:00");
}

TEST_F(TimedEvents, OnTimeEditorAndTimeEncoding) {
  auto E = Make<TKvEventOnTime>("TIME=7:05:09;");
  E->ConfigToEditor();
  ASSERT_EQ(Editors.Created.size(), 1u);
  TFakeEditor& Ed = *Editors.Created[0];
  EXPECT_EQ(Ed.Ints["UpDown_Hours"], 7);
  EXPECT_EQ(Ed.Ints["UpDown_Mins"], 5);
  EXPECT_EQ(Ed.Ints["UpDown_Secs"], 9);
  Ed.Ints["UpDown_Hours"] = 23;
  Ed.Ints["UpDown_Mins"] = 59;
  E->EditorToConfig();
  EXPECT_EQ(E->GetConfigString(), "TIME=23:59:09;");

  struct TRow {
    int H, M, S, Ms;
    bool Valid;
  };
  const TRow Rows[] = {{0, 0, 0, 0, true},   {23, 59, 59, 999, true}, {24, 0, 0, 0, false},
                       {0, 60, 0, 0, false}, {0, 0, 60, 0, false},    {0, 0, 0, 1000, false},
                       {-1, 0, 0, 0, false}, {0, -1, 0, 0, false}};
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(std::to_string(Row.H) + ":" + std::to_string(Row.M) + ":" + std::to_string(Row.S) +
                 "." + std::to_string(Row.Ms));
    if (Row.Valid) {
      EXPECT_EQ(TKvEventOnTime::EncodeTime(Row.H, Row.M, Row.S, Row.Ms),
                ((Row.H * 60 + Row.M) * 60 + Row.S) * 1000 + Row.Ms);
    } else {
      EXPECT_THROW(TKvEventOnTime::EncodeTime(Row.H, Row.M, Row.S, Row.Ms), Exception);
    }
  }
  // Values the editor's ranges keep out raise, and the settings stay.
  Ed.Ints["UpDown_Hours"] = 24;
  EXPECT_THROW(E->EditorToConfig(), Exception);
  EXPECT_EQ(E->GetConfigString(), "TIME=23:59:09;");
}

// ---------------------------------------------------------------------------------------------
// Under the planner

TEST_F(TimedEvents, ACountdownProjectRunsFromStartToFinish) {
  TFakeWorld World;
  TFakeProject Project;
  Project.Events.push_back(Make<TKvEventCountdown>("TIME=0:00:05;"));
  auto Action = std::make_unique<TFakeAction>(Ctx, World);
  Action->Name = "X";
  Project.Actions.push_back(std::move(Action));
  TKvPlanner Planner{Ctx};
  TPlannerRecorder Calls{Planner, Project};

  Planner.Start();
  EXPECT_EQ(Calls.Take(), "P, S");
  EXPECT_EQ(Planner.GetEventStatus(0), "Time left: 0:00:05");
  Advance(5 * Second - 1);
  EXPECT_EQ(World.Count("exec X"), 0);
  EXPECT_EQ(Planner.GetEventStatus(0), "Time left: 0:00:01");
  Advance(1);
  F.Loop.runUntilIdle();
  EXPECT_EQ(World.Count("exec X"), 1);
  EXPECT_EQ(Calls.Take(), "F");
  EXPECT_EQ(Planner.State(), psStopped);
  // The project's row was cloned: its settings are as they were.
  EXPECT_EQ(Project.Events[0]->GetConfigString(), "TIME=0:00:05;");
  EXPECT_TRUE(F.Reporter.Reports.empty());
}

}  // namespace
