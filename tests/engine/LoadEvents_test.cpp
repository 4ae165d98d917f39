// The Winamp Stops and CPU Usage events on the fake loop with virtual time: the processor load
// from made-up /proc/stat contents, the media players on a private session bus.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/MyKvEventsLoad.h"
#include "kit/DBusRig.h"
#include "kit/FakeContext.h"
#include "kit/FakeItems.h"
#include "kit/ProcRoot.h"
#include "kit/TempEnv.h"
#include "system/MyModulesWindows.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t Second = 1000;

struct LoadEvents : ::testing::Test {
  TFakeContext F;
  TFakeEditors Editors;
  TKvContext Ctx{F.Context, &Editors.Factory};
  int Changes = 0;

  LoadEvents() {
    Editors.Add("WinampStops");
    Editors.Add("CPUUsage");
  }
  template <class T>
  std::unique_ptr<T> Make(const std::string& Settings) {
    auto E = std::make_unique<T>(Ctx);
    E->SetConfigString(Settings);
    E->OnChange = [this](TKvEventObject&) { ++Changes; };
    return E;
  }
  void Advance(std::uint64_t Ms) { F.Loop.advance(Ms); }
};

// ---------------------------------------------------------------------------------------------
// CPU Usage

// A /proc with one processor whose counters the test moves on.
struct CPUUsage : LoadEvents {
  TTempDir Temp;
  const fs::path Root = Temp.Path;
  std::uint64_t Busy = 1000, Idle = 1000;

  CPUUsage() {
    Write();
    UseProcRoot(Root.string());
  }
  ~CPUUsage() override { SetProcPlatform(nullptr); }
  void Write() {
    std::ofstream Out(Root / "stat");
    Out << "cpu  " << Busy << " 0 0 " << Idle << " 0 0 0 0 0 0\n";
    Out << "cpu0 " << Busy << " 0 0 " << Idle << " 0 0 0 0 0 0\n";
  }
  // The next second runs at Percent load; its check follows.
  void RunSecond(int Percent) {
    Busy += static_cast<std::uint64_t>(Percent);
    Idle += static_cast<std::uint64_t>(100 - Percent);
    Write();
    Advance(1000);
  }
};

TEST_F(CPUUsage, TriggersAfterEnoughConsecutiveChecks) {
  struct TRow {
    const char* Settings;
    std::vector<int> Loads;
    // Per check: the count shown and whether the event is triggered ("1") or not ("0").
    std::vector<int> Counts;
    const char* Triggered;
  };
  const TRow Rows[] = {
      {"DIRECTION=False;USAGE=5;SECONDS=10;",
       {3, 3, 5, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4},
       {1, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
       "00000000000011"},
      {"DIRECTION=True;USAGE=50;SECONDS=3;",
       {60, 70, 50, 80, 90, 99, 10},
       {1, 2, 0, 1, 2, 3, 0},
       "0000010"},
      // 0 stays 0: triggered at every check, whatever the load.
      {"DIRECTION=False;USAGE=5;SECONDS=0;", {90, 3, 100}, {0, 1, 0}, "111"},
      // Below 0 and above 100 can never hold.
      {"DIRECTION=False;USAGE=0;SECONDS=2;", {0, 0, 0}, {0, 0, 0}, "000"},
      {"DIRECTION=True;USAGE=100;SECONDS=2;", {100, 100, 100}, {0, 0, 0}, "000"},
      // A negative count becomes 1.
      {"DIRECTION=False;USAGE=5;SECONDS=-5;", {3, 9}, {1, 0}, "10"},
      // Only "1" or "TRUE" mean above.
      {"DIRECTION=yes;USAGE=50;SECONDS=1;", {10}, {1}, "1"},
      {"DIRECTION=true;USAGE=50;SECONDS=1;", {10, 60}, {0, 1}, "01"},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Settings);
    auto E = Make<TKvEventCPUUsage>(Row.Settings);
    E->Start();
    const std::string Direction = E->Above ? "above" : "below";
    bool Was = false;
    for (std::size_t I = 0; I < Row.Loads.size(); ++I) {
      SCOPED_TRACE(I);
      Changes = 0;
      RunSecond(Row.Loads[I]);
      EXPECT_EQ(E->CurrentUsage, Row.Loads[I]);
      EXPECT_EQ(E->GetStatus(), "Usage " + std::to_string(Row.Loads[I]) + "%, " + Direction +
                                    " for " + std::to_string(Row.Counts[I]) + " s");
      const bool Now = Row.Triggered[I] == '1';
      EXPECT_EQ(E->Triggered, Now);
      // Reported only when the state changes.
      EXPECT_EQ(Changes, Now != Was ? 1 : 0);
      Was = Now;
    }
    E->Stop();
    EXPECT_EQ(E->GetStatus(), "");
  }
}

TEST_F(CPUUsage, NoTimeBetweenSamplesReadsAsNoLoad) {
  auto E = Make<TKvEventCPUUsage>("DIRECTION=False;USAGE=5;SECONDS=10;");
  RunSecond(80);
  E->Start();
  // The counters have not moved since Start's sample: 0 %, not a division by zero.
  Advance(1000);
  EXPECT_EQ(E->CurrentUsage, 0);
  EXPECT_EQ(E->Counter, 1);
  // A second Start right away (two samples within one jiffy) and a check on the same counters.
  E->Start();
  E->Start();
  Advance(1000);
  EXPECT_EQ(E->GetStatus(), "Usage 0%, below for 1 s");
}

TEST_F(CPUUsage, TextsAndASecondStart) {
  auto E = Make<TKvEventCPUUsage>("DIRECTION=False;USAGE=5;SECONDS=2;");
  EXPECT_EQ(E->GetStatus(), "");
  EXPECT_EQ(E->GetDescription(), "Below 5% for 2 s");
  E->Start();
  EXPECT_EQ(E->GetStatus(), "Usage 0%, below for 0 s");
  RunSecond(2);
  RunSecond(1);
  EXPECT_TRUE(E->Triggered);
  // The 1BY1 logic starts the first event twice: the count starts over, the state is cleared
  // without a report, the last usage stays on show.
  Changes = 0;
  E->Start();
  EXPECT_FALSE(E->Triggered);
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(E->GetStatus(), "Usage 1%, below for 0 s");
  RunSecond(1);
  EXPECT_FALSE(E->Triggered);
  RunSecond(1);
  EXPECT_TRUE(E->Triggered);
  // Kept across Stop and Start as well.
  E->Stop();
  EXPECT_TRUE(E->Triggered);
  E->Start();
  EXPECT_EQ(E->GetStatus(), "Usage 1%, below for 0 s");

  auto Up = Make<TKvEventCPUUsage>("DIRECTION=True;USAGE=75;SECONDS=30;");
  EXPECT_EQ(Up->GetDescription(), "Above 75% for 30 s");
  Up->Start();
  EXPECT_EQ(Up->GetStatus(), "Usage 0%, above for 0 s");
}

TEST_F(CPUUsage, SamplerErrors) {
  fs::remove(Root / "stat");
  auto E = Make<TKvEventCPUUsage>("DIRECTION=False;USAGE=50;SECONDS=1;");
  try {
    E->Start();
    FAIL() << "Start went through";
  } catch (const std::exception& Error) {
    EXPECT_STREQ(Error.what(), "Unable to read performance data");
  }
  EXPECT_FALSE(E->Active);
  EXPECT_FALSE(E->Timer.Enabled());
  EXPECT_EQ(E->GetStatus(), "");

  // A failing check goes to the error box; the next tick tries again.
  Write();
  E->Start();
  fs::remove(Root / "stat");
  Advance(1000);
  ASSERT_EQ(F.Reporter.Reports.size(), 1u);
  EXPECT_EQ(F.Reporter.Reports[0], "Unable to read performance data");
  EXPECT_FALSE(E->Triggered);
  RunSecond(10);
  EXPECT_TRUE(E->Triggered);
  EXPECT_EQ(F.Reporter.Reports.size(), 1u);
}

TEST_F(CPUUsage, SettingsAndEditor) {
  TKvEventCPUUsage Fresh(Ctx);
  EXPECT_EQ(Fresh.ID, "CPUUsage");
  EXPECT_EQ(Fresh.Caption, "CPU Usage");
  EXPECT_EQ(Fresh.GetConfigString(), "DIRECTION=False;USAGE=5;SECONDS=10;");
  struct TRow {
    const char* Settings;
    const char* Saved;
  };
  const TRow Rows[] = {
      {"", "DIRECTION=False;USAGE=0;SECONDS=0;"},
      {"DIRECTION=1;USAGE=$10;SECONDS=x;", "DIRECTION=True;USAGE=16;SECONDS=0;"},
      {"SECONDS=40000;DIRECTION=TRUE;", "DIRECTION=True;USAGE=0;SECONDS=40000;"},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Settings);
    EXPECT_EQ(Make<TKvEventCPUUsage>(Row.Settings)->GetConfigString(), Row.Saved);
  }

  auto E = Make<TKvEventCPUUsage>("DIRECTION=True;USAGE=75;SECONDS=40000;");
  E->ConfigToEditor();
  TFakeEditor& Ed = *Editors.Created.back();
  EXPECT_TRUE(Ed.Checks["RB_Above"]);
  EXPECT_FALSE(Ed.Checks["RB_Below"]);
  EXPECT_EQ(Ed.Texts["UsageEditor"], "75");
  EXPECT_EQ(Ed.Ints["UsageUpDown"], 75);
  EXPECT_EQ(Ed.Texts["SecondsEditor"], "40000");
  EXPECT_EQ(Ed.Ints["SecondsUpDown"], 40000);
  Ed.Checks = {{"RB_Above", false}, {"RB_Below", true}};
  Ed.Texts = {{"UsageEditor", ""}, {"SecondsEditor", "0"}};
  E->EditorToConfig();
  EXPECT_EQ(E->GetConfigString(), "DIRECTION=False;USAGE=1;SECONDS=0;");
  Ed.Texts = {{"UsageEditor", "20"}, {"SecondsEditor", "1 0"}};
  E->EditorToConfig();
  EXPECT_EQ(E->GetConfigString(), "DIRECTION=False;USAGE=20;SECONDS=1;");
}

// ---------------------------------------------------------------------------------------------
// Winamp Stops

struct WinampStops : LoadEvents {
  static void SetUpTestSuite() { TDBusRig::Shared(); }  // before the first bus connection
  ~WinampStops() override {
    for (TDBusMock* M : Players)
      M->Stop();
  }
  TDBusMock& Player(const std::string& Suffix, const std::string& Playback) {
    TDBusMock& M =
        TDBusRig::Shared().StartMock("org.mpris.MediaPlayer2." + Suffix, "/org/mpris/MediaPlayer2",
                                     "org.mpris.MediaPlayer2.Player");
    M.AddProperty("org.mpris.MediaPlayer2.Player", "PlaybackStatus", "string:" + Playback);
    Players.push_back(&M);
    return M;
  }
  static void SetPlayback(TDBusMock& M, const std::string& Playback) {
    TDBusRig::Shared().Send(M.BusName(), M.Path(), "org.freedesktop.DBus.Properties", "Set",
                            {"string:org.mpris.MediaPlayer2.Player", "string:PlaybackStatus",
                             "variant:string:" + Playback});
  }
  std::vector<TDBusMock*> Players;
};

TEST_F(WinampStops, TriggeredWhileNoPlayerPlays) {
  auto E = Make<TKvEventWinampStops>("SECONDS=10;");
  EXPECT_EQ(E->GetStatus(), "");
  E->Start();
  EXPECT_EQ(E->GetStatus(), "Waited for 0:00:00");
  Advance(10 * Second - 1);
  EXPECT_FALSE(E->Triggered);
  Advance(1);
  EXPECT_TRUE(E->Triggered);
  EXPECT_EQ(Changes, 1);
  // A player starts: the state holds until the next check.
  TDBusMock& P = Player("kvplayer", "Playing");
  Advance(5 * Second);
  EXPECT_TRUE(E->Triggered);
  Advance(5 * Second);
  EXPECT_FALSE(E->Triggered);
  // Paused counts as not stopped, Stopped as stopped.
  SetPlayback(P, "Paused");
  Advance(10 * Second);
  EXPECT_FALSE(E->Triggered);
  SetPlayback(P, "Stopped");
  Advance(10 * Second);
  EXPECT_TRUE(E->Triggered);
  EXPECT_EQ(Changes, 3);
  // The status counts from Start, not from the last check.
  Advance(25 * Second);
  EXPECT_EQ(E->GetStatus(), "Waited for 0:01:05");
  E->Stop();
  EXPECT_FALSE(E->Active);
  EXPECT_TRUE(E->Triggered);
  EXPECT_EQ(E->GetStatus(), "");
}

TEST_F(WinampStops, PeriodRules) {
  struct TRow {
    const char* Settings;
    std::int32_t Seconds;    // after Start
    std::uint32_t Interval;  // of the timer
  };
  const TRow Rows[] = {
      {"SECONDS=10;", 10, 10000},
      {"SECONDS=0;", 1, 1000},
      {"", 1, 1000},
      {"SECONDS=-3;", 1, 1000},
      {"SECONDS=2147483;", 2147483, 2147483000u},
      // Longer than the longest timer period: that period.
      {"SECONDS=3000000;", 3000000, static_cast<std::uint32_t>(INT_MAX)},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Settings);
    auto E = Make<TKvEventWinampStops>(Row.Settings);
    E->Start();
    EXPECT_EQ(E->Seconds, Row.Seconds);
    EXPECT_EQ(E->Timer.Interval(), Row.Interval);
    EXPECT_TRUE(E->Active);
  }
  // A second Start leaves the phase alone: the first check still comes 10 s after the first.
  auto E = Make<TKvEventWinampStops>("SECONDS=10;");
  E->Start();
  Advance(6 * Second);
  E->Start();
  Advance(4 * Second);
  EXPECT_TRUE(E->Triggered);
  EXPECT_EQ(E->GetStatus(), "Waited for 0:00:10");
}

TEST_F(WinampStops, SettingsAndEditor) {
  TKvEventWinampStops Fresh(Ctx);
  EXPECT_EQ(Fresh.ID, "WinampStops");
  EXPECT_EQ(Fresh.Caption, "Winamp Stops");
  EXPECT_EQ(Fresh.GetConfigString(), "SECONDS=10;");
  EXPECT_EQ(Fresh.GetDescription(), "Check every 10 s");
  EXPECT_EQ(Make<TKvEventWinampStops>("")->GetConfigString(), "SECONDS=0;");
  EXPECT_EQ(Make<TKvEventWinampStops>("SECONDS=abc;")->GetDescription(), "Check every 0 s");

  auto E = Make<TKvEventWinampStops>("SECONDS=0;");
  E->ConfigToEditor();
  TFakeEditor& Ed = *Editors.Created.back();
  EXPECT_EQ(Ed.Texts["SecondsEditor"], "0");
  EXPECT_EQ(Ed.Ints["SecondsUpDown"], 0);
  const std::pair<const char*, int> Typed[] = {{"25", 25}, {"", 1}, {"x", 1}, {"0", 0}};
  for (const auto& [Text, Expected] : Typed) {
    SCOPED_TRACE(Text);
    Ed.Texts["SecondsEditor"] = Text;
    E->EditorToConfig();
    EXPECT_EQ(E->Seconds, Expected);
  }
}

}  // namespace
