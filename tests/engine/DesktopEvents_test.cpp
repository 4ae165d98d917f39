// The Window and Process events on the fake loop with virtual time and fake desktops.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/MyKvEventsDesktop.h"
#include "engine/MyKvEventsFile.h"
#include "kit/FakeContext.h"
#include "kit/FakeItems.h"
#include "kit/ProcRoot.h"
#include "kit/TempEnv.h"
#include "platform/Exception.h"
#include "platform/MaskMatcher.h"
#include "system/MyModulesWindows.h"

namespace {

constexpr std::uint64_t Second = 1000;

// A desktop the test controls: the titles (or process names) there now, and whether the
// facility answers at all. Titles holding "*" or "?" are masks, as the window routines take them.
struct TFakeDesktop {
  std::set<std::string> Names;
  bool Available = true;
  int Probes = 0;

  TKvDesktopProbe Probe() {
    return {[this] { return Available; },
            [this](const std::string& Name) {
              ++Probes;
              if (Name.find_first_of("*?") != std::string::npos) {
                const TMask Mask(Name);
                return std::any_of(Names.begin(), Names.end(),
                                   [&](const std::string& N) { return Mask.Matches(N); });
              }
              return Names.count(Name) != 0;
            }};
  }
};

struct DesktopEvents : ::testing::Test {
  TFakeContext F;
  TFakeEditors Editors;
  TKvContext Ctx{F.Context, &Editors.Factory};
  TFakeDesktop Desktop;
  int Changes = 0;

  DesktopEvents() {
    Editors.Add("Window");
    Editors.Add("Process");
  }
  template <class T>
  std::unique_ptr<T> Make(const std::string& Settings) {
    auto E = std::make_unique<T>(Ctx);
    E->SetConfigString(Settings);
    E->Probe = Desktop.Probe();
    E->OnChange = [this](TKvEventObject&) { ++Changes; };
    return E;
  }
  void Advance(std::uint64_t Ms) { F.Loop.advance(Ms); }
  TFakeEditor& EditorOf(std::size_t Index) { return *Editors.Created.at(Index); }
};

TEST_F(DesktopEvents, SettingsTextsAndTheirDefaults) {
  TKvEventWindow Window(Ctx);
  EXPECT_EQ(Window.ID, "Window");
  EXPECT_EQ(Window.Caption, "Window");
  EXPECT_EQ(Window.GetConfigString(), "TITLE=;INTERVAL=5;OPENS=True;");
  EXPECT_EQ(Window.GetDescription(), "Opens \"\" check every 5 s");
  TKvEventProcess Process(Ctx);
  EXPECT_EQ(Process.ID, "Process");
  EXPECT_EQ(Process.Caption, "Process");
  EXPECT_EQ(Process.GetConfigString(), "PROCESSNAME=;INTERVAL=5;STARTS=True;");
  EXPECT_EQ(Process.GetDescription(), "Starts \"\" check every 5 s");

  struct TRow {
    bool IsWindow;
    const char* Settings;
    const char* Saved;
    const char* Description;
  };
  const TRow Rows[] = {
      {true, "TITLE=Untitled - Editor;INTERVAL=30;OPENS=True;",
       "TITLE=Untitled - Editor;INTERVAL=30;OPENS=True;",
       "Opens \"Untitled - Editor\" check every 30 s"},
      // Missing keys read as empty, 0 and False, not as the new object's values.
      {true, "TITLE=x;", "TITLE=x;INTERVAL=0;OPENS=False;", "Closes \"x\" check every 0 s"},
      {true, "INTERVAL=abc;OPENS=yes;", "TITLE=;INTERVAL=0;OPENS=False;",
       "Closes \"\" check every 0 s"},
      {true, "TITLE=a%3Bb%25;INTERVAL=$10;OPENS=True;", "TITLE=a%3Bb%25;INTERVAL=16;OPENS=True;",
       "Opens \"a;b%\" check every 16 s"},
      {false, "PROCESSNAME=backup.sh;INTERVAL=2;STARTS=False;",
       "PROCESSNAME=backup.sh;INTERVAL=2;STARTS=False;", "Stops \"backup.sh\" check every 2 s"},
      {false, "PROCESSNAME=x;", "PROCESSNAME=x;INTERVAL=0;STARTS=False;",
       "Stops \"x\" check every 0 s"},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Settings);
    std::unique_ptr<TKvEventObject> E;
    if (Row.IsWindow) {
      E = Make<TKvEventWindow>(Row.Settings);
    } else {
      E = Make<TKvEventProcess>(Row.Settings);
    }
    EXPECT_EQ(E->GetConfigString(), Row.Saved);
    EXPECT_EQ(E->GetDescription(), Row.Description);
    // A clone carries the settings and nothing else.
    auto Clone = CloneEvent(*E);
    EXPECT_EQ(Clone->GetConfigString(), Row.Saved);
    EXPECT_FALSE(Clone->Active);
  }
}

TEST_F(DesktopEvents, LevelFollowsTheDesktopAtEachTick) {
  struct TRow {
    const char* Settings;
    const char* Name;  // what appears and disappears
  };
  const TRow Rows[] = {
      {"TITLE=Report;INTERVAL=5;OPENS=True;", "Report"},
      {"TITLE=Report;INTERVAL=5;OPENS=False;", "Report"},
      {"TITLE=*report*;INTERVAL=5;OPENS=True;", "Monthly REPORT.txt - Viewer"},
      {"TITLE=Rep?rt;INTERVAL=5;OPENS=False;", "rEpArt"},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Settings);
    Desktop.Names = {"Terminal"};
    Changes = 0;
    auto E = Make<TKvEventWindow>(Row.Settings);
    const bool Opens = E->Opens;
    E->Start();
    EXPECT_TRUE(E->Active);
    EXPECT_FALSE(E->Triggered);
    // Nothing is looked at before the first interval has passed.
    Advance(5 * Second - 1);
    EXPECT_EQ(Desktop.Probes, 0);
    Advance(1);
    EXPECT_EQ(Desktop.Probes, 1);
    EXPECT_EQ(E->Triggered, !Opens);
    EXPECT_EQ(Changes, Opens ? 0 : 1);

    Desktop.Names.insert(Row.Name);
    Advance(5 * Second);
    EXPECT_EQ(E->Triggered, Opens);
    Desktop.Names.erase(Row.Name);
    Advance(5 * Second);
    EXPECT_EQ(E->Triggered, !Opens);
    EXPECT_EQ(Changes, Opens ? 2 : 3);
    // The same state again reports nothing.
    Advance(5 * Second);
    EXPECT_EQ(Changes, Opens ? 2 : 3);
    EXPECT_EQ(Desktop.Probes, 4);
    Desktop.Probes = 0;
  }
  EXPECT_TRUE(F.Reporter.Reports.empty());
}

TEST_F(DesktopEvents, ProcessEventIsTheWindowEventsTwin) {
  Desktop.Names = {"sleep"};
  auto Starts = Make<TKvEventProcess>("PROCESSNAME=sleep;INTERVAL=1;STARTS=True;");
  auto Stops = Make<TKvEventProcess>("PROCESSNAME=sleep;INTERVAL=1;STARTS=False;");
  Starts->Start();
  Stops->Start();
  Advance(1 * Second);
  EXPECT_TRUE(Starts->Triggered);
  EXPECT_FALSE(Stops->Triggered);
  Desktop.Names.clear();
  Advance(1 * Second);
  EXPECT_FALSE(Starts->Triggered);
  EXPECT_TRUE(Stops->Triggered);
  EXPECT_EQ(Changes, 3);
  EXPECT_EQ(Starts->GetStatus(), "Checked 0 s ago");
}

TEST_F(DesktopEvents, StartStopAndStatus) {
  auto E = Make<TKvEventWindow>("TITLE=Report;INTERVAL=0;OPENS=False;");
  EXPECT_EQ(E->GetStatus(), "");
  E->Start();
  // 0 runs as 1 s, in the started object itself.
  EXPECT_EQ(E->Interval, 1);
  EXPECT_EQ(E->Timer.Interval(), 1000u);
  EXPECT_EQ(E->GetStatus(), "Not yet checked");
  Advance(1 * Second);
  EXPECT_TRUE(E->Triggered);
  EXPECT_EQ(E->GetStatus(), "Checked 0 s ago");
  Advance(999);
  EXPECT_EQ(E->GetStatus(), "Checked 0 s ago");

  // A second Start (the one-by-one logic does this) clears the state without a report and
  // forgets the last check; the ticks keep their phase.
  E->Start();
  EXPECT_FALSE(E->Triggered);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(E->GetStatus(), "Not yet checked");
  Advance(1);
  EXPECT_TRUE(E->Triggered);
  EXPECT_EQ(Changes, 2);

  // Stop keeps the state and silences the status.
  E->Stop();
  EXPECT_FALSE(E->Active);
  EXPECT_TRUE(E->Triggered);
  EXPECT_EQ(E->GetStatus(), "");
  const int Probes = Desktop.Probes;
  Advance(10 * Second);
  EXPECT_EQ(Desktop.Probes, Probes);

  // Longer intervals: the status counts whole seconds since the check.
  auto Slow = Make<TKvEventWindow>("TITLE=Report;INTERVAL=60;OPENS=True;");
  Slow->Start();
  Advance(60 * Second + 42 * Second + 999);
  EXPECT_EQ(Slow->GetStatus(), "Checked 42 s ago");
}

TEST_F(DesktopEvents, StatusAcrossTheTickCountsWrap) {
  // The last check lands exactly on tick 0 after the wrap: it still counts as a check.
  F.Loop.SetTickBase(0x100000000ull - 5000 - F.Loop.ElapsedMs());
  auto E = Make<TKvEventWindow>("TITLE=Report;INTERVAL=5;OPENS=True;");
  E->Start();
  Advance(5 * Second);
  EXPECT_EQ(F.Loop.GetTickCount(), 0u);
  EXPECT_EQ(E->GetStatus(), "Checked 0 s ago");
  Advance(3 * Second);
  EXPECT_EQ(E->GetStatus(), "Checked 3 s ago");
}

TEST_F(DesktopEvents, LongIntervalsDoNotOverflowThePeriod) {
  struct TRow {
    std::int32_t Interval;
    std::uint32_t Period;
  };
  const TRow Rows[] = {{999, 999000},
                       {2147483, 2147483000},
                       {2147484, 2147483647},  // beyond the longest period: the longest
                       {INT32_MAX, 2147483647}};
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Interval);
    auto E = Make<TKvEventProcess>("PROCESSNAME=x;INTERVAL=" + std::to_string(Row.Interval) +
                                   ";STARTS=True;");
    E->Start();
    EXPECT_EQ(E->Timer.Interval(), Row.Period);
    EXPECT_EQ(E->Interval, Row.Interval);
  }
}

TEST_F(DesktopEvents, BlankTitleIsNeverFound) {
  // The window routines find nothing for a blank title; the event takes that as any other miss.
  for (const char* Title : {"", "   "}) {
    SCOPED_TRACE(std::string("'") + Title + "'");
    auto Opens = std::make_unique<TKvEventWindow>(Ctx);
    Opens->SetConfigString(std::string("TITLE=") + Title + ";INTERVAL=1;OPENS=True;");
    auto Closes = std::make_unique<TKvEventWindow>(Ctx);
    Closes->SetConfigString(std::string("TITLE=") + Title + ";INTERVAL=1;OPENS=False;");
    const TKvDesktopProbe Blank{[] { return true; },
                                [](const std::string& T) { return WindowExists(T); }};
    Opens->Probe = Blank;
    Closes->Probe = Blank;
    Opens->Start();
    Closes->Start();
    Advance(1 * Second);
    EXPECT_FALSE(Opens->Triggered);
    EXPECT_TRUE(Closes->Triggered);
  }
}

TEST_F(DesktopEvents, InvalidMaskIsReportedAtEveryTickAndChangesNothing) {
  Desktop.Names = {"Report"};
  auto E = Make<TKvEventWindow>("TITLE=*Rep[ort;INTERVAL=2;OPENS=False;");
  std::string MaskError;
  try {
    TMask Mask("*Rep[ort");
  } catch (const EMaskException& Error) {
    MaskError = Error.what();
  }
  ASSERT_EQ(MaskError.rfind("'*Rep[ort' is an invalid mask at (", 0), 0u);
  E->Start();
  for (int Tick = 1; Tick <= 3; ++Tick) {
    Advance(2 * Second);
    ASSERT_EQ(F.Reporter.Reports.size(), std::size_t(Tick));
    EXPECT_EQ(F.Reporter.Reports.back(), MaskError);
    // The check was made (the status says so), the state stays as it was.
    EXPECT_EQ(E->GetStatus(), "Checked 0 s ago");
    EXPECT_FALSE(E->Triggered);
  }
  EXPECT_EQ(Changes, 0);
  EXPECT_TRUE(E->Active);
  EXPECT_TRUE(E->Timer.Enabled());

  // Mended in the editor: the next tick works.
  E->Title = "*Rep[o]rt";
  Advance(2 * Second);
  EXPECT_EQ(F.Reporter.Reports.size(), 3u);
  EXPECT_FALSE(E->Triggered);
  Desktop.Names.clear();
  Advance(2 * Second);
  EXPECT_TRUE(E->Triggered);
}

TEST_F(DesktopEvents, StartRefusesWhenTheFacilityIsMissing) {
  // Both directions: without the facility "closed" would fire for good and "opens" never.
  for (const char* Settings :
       {"TITLE=Report;INTERVAL=1;OPENS=False;", "TITLE=Report;INTERVAL=1;OPENS=True;"}) {
    SCOPED_TRACE(Settings);
    Desktop.Available = false;
    auto Window = Make<TKvEventWindow>(Settings);
    try {
      Window->Start();
      ADD_FAILURE() << "Start did not raise";
    } catch (const Exception& Error) {
      EXPECT_STREQ(Error.what(), "Window list not available: no X11 display");
    }
    EXPECT_FALSE(Window->Active);
    EXPECT_FALSE(Window->Timer.Enabled());
    Advance(5 * Second);
    EXPECT_FALSE(Window->Triggered);
    EXPECT_EQ(Desktop.Probes, 0);
  }
  auto Process = Make<TKvEventProcess>("PROCESSNAME=x;INTERVAL=1;STARTS=False;");
  EXPECT_THROW(
      {
        try {
          Process->Start();
        } catch (const Exception& Error) {
          EXPECT_STREQ(Error.what(), "Process list not available: /proc cannot be read");
          throw;
        }
      },
      Exception);
  EXPECT_FALSE(Process->Active);
  EXPECT_EQ(Changes, 0);

  // A probe that fails at one tick only counts as nothing found.
  Desktop.Available = true;
  Desktop.Names = {"x"};
  Process->Start();
  Advance(1 * Second);
  EXPECT_FALSE(Process->Triggered);
  Desktop.Names.clear();
  Advance(1 * Second);
  EXPECT_TRUE(Process->Triggered);
}

TEST_F(DesktopEvents, SystemProbesRefuseWithoutTheirFacilities) {
  // No X display at all.
  {
    const TEnvScope NoDisplay("DISPLAY", std::nullopt);
    ResetWindowConnection();
    TKvEventWindow Window(Ctx);
    Window.SetConfigString("TITLE=Report;INTERVAL=1;OPENS=False;");
    EXPECT_THROW(Window.Start(), Exception);
    EXPECT_FALSE(Window.Active);
  }
  ResetWindowConnection();

  // A process table that cannot be read.
  UseProcRoot("/nonexistent-kvtest-proc");
  TKvEventProcess Process(Ctx);
  Process.SetConfigString("PROCESSNAME=x;INTERVAL=1;STARTS=False;");
  EXPECT_THROW(Process.Start(), Exception);
  EXPECT_FALSE(Process.Active);
  SetProcPlatform(nullptr);
  Process.Start();
  EXPECT_TRUE(Process.Active);
  Advance(1 * Second);
  EXPECT_TRUE(Process.Triggered);  // no process is called "x"
}

TEST_F(DesktopEvents, SettingsTravelThroughTheEditor) {
  auto Window = Make<TKvEventWindow>("TITLE=  My Window ;INTERVAL=30;OPENS=False;");
  Window->ConfigToEditor();
  TFakeEditor& W = EditorOf(0);
  EXPECT_EQ(W.Texts["ComboBox_Titles"], "  My Window ");
  EXPECT_EQ(W.Texts["SecondsEditor"], "30");
  EXPECT_EQ(W.Ints["SecondsUpDown"], 30);
  EXPECT_TRUE(W.Checks["RB_Closes"]);
  // The title is taken as typed, the interval from the up-down.
  W.Texts["ComboBox_Titles"] = " *x* ";
  W.Ints["SecondsUpDown"] = 7;
  W.Checks["RB_Opens"] = true;
  Window->EditorToConfig();
  EXPECT_EQ(Window->GetConfigString(), "TITLE= *x* ;INTERVAL=7;OPENS=True;");

  // Values the up-down cannot show arrive at its ends; the event keeps its own.
  struct TRow {
    std::int32_t Interval;
    int Shown;
  };
  for (const TRow& Row : {TRow{0, 1}, TRow{-5, 1}, TRow{999, 999}, TRow{5000, 999}}) {
    SCOPED_TRACE(Row.Interval);
    auto P = Make<TKvEventProcess>("PROCESSNAME=a.out;INTERVAL=" + std::to_string(Row.Interval) +
                                   ";STARTS=True;");
    P->ConfigToEditor();
    TFakeEditor& E = *Editors.Created.back();
    EXPECT_EQ(E.Texts["ProcessesList"], "a.out");
    EXPECT_EQ(E.Texts["SecondsEditor"], std::to_string(Row.Shown));
    EXPECT_EQ(E.Ints["SecondsUpDown"], Row.Shown);
    EXPECT_TRUE(E.Checks["RB_Starts"]);
    EXPECT_EQ(P->Interval, Row.Interval);
  }
}

TEST_F(DesktopEvents, RegistryHoldsTheTypesInTheirPlaces) {
  TKvEvents Types;
  RegisterEventTypes(Types, Ctx);
  std::vector<std::string> IDs;
  for (const auto& T : Types) {
    IDs.push_back(T->ID);
  }
  auto At = [&](const char* ID) { return std::find(IDs.begin(), IDs.end(), ID) - IDs.begin(); };
  ASSERT_LT(At("Window"), std::ptrdiff_t(IDs.size()));
  ASSERT_LT(At("Process"), std::ptrdiff_t(IDs.size()));
  ASSERT_LT(At("FileSizeLimit"), std::ptrdiff_t(IDs.size()));
  EXPECT_LT(At("BatteryLow"), At("Window"));
  EXPECT_EQ(At("Window") + 1, At("Process"));
  EXPECT_LT(At("Process"), At("FileSizeLimit"));
  EXPECT_NE(FindEventType(Types, "file size limit"), nullptr);
  auto Made = CreateEventByID(Types, "PROCESS");
  ASSERT_NE(Made, nullptr);
  EXPECT_EQ(Made->GetConfigString(), "PROCESSNAME=;INTERVAL=5;STARTS=True;");
  FreeEventList(Types);
}

}  // namespace
