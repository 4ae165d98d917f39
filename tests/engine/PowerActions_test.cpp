/*
 * Checks the power actions against a recording platform, so no request reaches the real machine.
 * The fixture installs a TRecordingPower that notes each request with the virtual time since
 * ResetTime, and registers the action types in Types; Make creates fresh actions from them. Tests
 * set an action up through its settings text or fake editor controls, execute it, and read the
 * notes with TakeCalls. One test also feeds real power actions to a planner to check the rule for
 * terminal ones. The previous platform is put back when the fixture is destroyed.
 */
#include "engine/MyKvActionsPower.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/MyPlanner.h"
#include "engine/MyQueryStr.h"
#include "kit/FakeContext.h"
#include "kit/FakeItems.h"
#include "platform/Power.h"
#include "platform/Process.h"

namespace {

// The machine's power operations, recorded with the virtual time at which each was asked for.
class TRecordingPower : public IPowerPlatform {
 public:
  // Base is held by reference, so a later ResetTime moves the zero point of a recorder already
  // installed. Calls, Loop and Base belong to the fixture and must outlive this object. Succeed is
  // a copy: changing it means installing a new recorder.
  TRecordingPower(std::vector<std::string>& Calls, const TFakeMessageLoop& Loop,
                  const std::uint64_t& Base, bool Succeed)
      : Calls(Calls), Loop(Loop), Base(Base), Succeed(Succeed) {}
  bool PowerOff() override { return Record("PowerOff"); }
  bool Reboot() override { return Record("Reboot"); }
  bool Suspend() override { return Record("Suspend"); }
  bool Hibernate() override { return Record("Hibernate"); }
  bool RequestLogout() override { return Record("RequestLogout"); }
  bool TerminateSession() override { return Record("TerminateSession"); }
  bool LockSession() override { return Record("LockSession"); }
  bool MonitorOff() override { return Record("MonitorOff"); }
  bool ActivateScreenSaver() override { return Record("ActivateScreenSaver"); }
  std::optional<TSystemPowerStatus> PowerStatus() override { return std::nullopt; }
  std::string ScreenSaverDir() override { return {}; }

 private:
  // An entry is the name and the milliseconds since Base, such as "MonitorOff@500". The request is
  // noted before the answer is given, so refused ones appear too.
  bool Record(const std::string& Name) {
    Calls.push_back(Name + "@" + std::to_string(Loop.ElapsedMs() - Base));
    return Succeed;
  }
  std::vector<std::string>& Calls;
  const TFakeMessageLoop& Loop;
  const std::uint64_t& Base;
  bool Succeed;
};

class PowerActionsTest : public ::testing::Test {
 protected:
  PowerActionsTest() { UsePower(true); }
  // Runs after TearDown, while Calls, F and Base still exist, so the recorder is replaced before
  // what it refers to goes away.
  ~PowerActionsTest() override { SetPowerPlatform(std::move(Previous)); }

  void UsePower(bool Succeed) {
    auto Old = SetPowerPlatform(std::make_unique<TRecordingPower>(Calls, F.Loop, Base, Succeed));
    // Only the first call gets the platform that was there before the test. Later calls get the
    // previous recorder back, which must not overwrite Previous, or the destructor would restore
    // the wrong one.
    if (!Previous)
      Previous = std::move(Old);
  }
  // Uses EXPECT because an ASSERT cannot stand in a function that returns a value; the ID in the
  // message tells which type was not found.
  std::unique_ptr<TKvActionObject> Make(const std::string& ID) {
    auto Action = CreateActionByID(Types, ID);
    EXPECT_NE(Action, nullptr) << ID;
    return Action;
  }
  // Times in the journal count from here.
  void ResetTime() { Base = F.Loop.ElapsedMs(); }
  std::string TakeCalls() {
    std::string Text;
    for (const std::string& Call : Calls)
      Text += (Text.empty() ? "" : ", ") + Call;
    Calls.clear();
    return Text;
  }

  TFakeContext F;
  TFakeEditors Editors;
  TKvContext Ctx{F.Context, &Editors.Factory, nullptr};
  TKvActions Types;
  std::vector<std::string> Calls;
  std::uint64_t Base = 0;
  std::shared_ptr<IPowerPlatform> Previous;

  void SetUp() override { RegisterActionTypes(Types, Ctx); }
  void TearDown() override { FreeActionList(Types); }
};

// Position counts: the eight types must be the first in the registry, in this order, while more
// may follow. ExecuteByCaptionRunsTheDefaults also relies on it when it changes Types[0] to
// Types[7].
TEST_F(PowerActionsTest, TypesStandFirstInTheRegistryWithTheirFlags) {
  struct TType {
    const char* ID;
    const char* Caption;
    bool Terminal;
  };
  const TType Expected[] = {
      {"Shutdown", "Shutdown", true},
      {"Reboot", "Reboot", true},
      {"Logoff", "Logoff", true},
      {"Lock", "Lock Workstation", false},
      {"Sleep", "Sleep", false},
      {"Hibernate", "Hibernate", false},
      {"Monitor", "Turn Off Monitor", false},
      {"ScreenSaver", "Screen Saver", false},
  };
  ASSERT_GE(Types.size(), std::size(Expected));
  for (std::size_t I = 0; I < std::size(Expected); ++I) {
    SCOPED_TRACE(Expected[I].ID);
    const TKvActionObject& Type = *Types[I];
    EXPECT_EQ(Type.ID, Expected[I].ID);
    EXPECT_EQ(Type.Caption, Expected[I].Caption);
    EXPECT_TRUE(Type.CanRunDirectly);
    EXPECT_EQ(Type.Terminal, Expected[I].Terminal);
    // A new instance is of the same type, with the same fixed fields.
    auto Fresh = Type.Create();
    EXPECT_EQ(typeid(*Fresh), typeid(Type));
    EXPECT_EQ(Fresh->Terminal, Expected[I].Terminal);
  }
}

// A flag is on for "1" or "true" in any letter case; "yes", "0" and " True" with its leading blank
// leave it off. Keys ignore case too, and unknown ones are skipped. Saving writes the type's keys
// in a fixed order, so the input order is lost.
TEST_F(PowerActionsTest, SettingsTextAndDescription) {
  struct TCase {
    const char* ID;
    const char* Text;   // given to SetConfigString
    const char* Saved;  // what GetConfigString gives back
    const char* Described;
  };
  // In the path with escapes, a bare semicolon would end the value, so %3B stands for one and %25
  // for the percent sign. x%3By%25%22z is read as x;y%"z and saved as x%3By%25"z: the quote is
  // decoded on reading but not encoded again.
  const TCase Cases[] = {
      {"Shutdown", "", "FORCE=False;", "Not forced"},
      {"Shutdown", "FORCE=1;", "FORCE=True;", "Force"},
      {"Shutdown", "force=true;", "FORCE=True;", "Force"},
      {"Shutdown", "FORCE=yes;", "FORCE=False;", "Not forced"},
      {"Shutdown", "FORCE= True;", "FORCE=False;", "Not forced"},
      {"Shutdown", "OTHER=1;FORCE=TrUe;", "FORCE=True;", "Force"},
      {"Reboot", "FORCE=TRUE;", "FORCE=True;", "Force"},
      {"Reboot", "FORCE=0;", "FORCE=False;", "Not forced"},
      {"Logoff", "FORCE=True;", "FORCE=True;", "Force"},
      {"Logoff", "", "FORCE=False;", "Not forced"},
      {"Sleep", "", "FORCE=False;DISABLEWAKEEVENT=False;", ""},
      {"Sleep", "FORCE=True;", "FORCE=True;DISABLEWAKEEVENT=False;", "Force critical"},
      {"Sleep", "DISABLEWAKEEVENT=1;", "FORCE=False;DISABLEWAKEEVENT=True;", "Disable wake event"},
      {"Hibernate", "DISABLEWAKEEVENT=True;FORCE=True;", "FORCE=True;DISABLEWAKEEVENT=True;",
       "Force critical, Disable wake event"},
      {"Hibernate", "", "FORCE=False;DISABLEWAKEEVENT=False;", ""},
      {"Hibernate", "FORCE=1;", "FORCE=True;DISABLEWAKEEVENT=False;", "Force critical"},
      {"ScreenSaver", "", "USECUSTOM=False;CUSTOMPATH=;", "Use system screen saver"},
      {"ScreenSaver", "USECUSTOM=True;CUSTOMPATH=/opt/savers/clock;",
       "USECUSTOM=True;CUSTOMPATH=/opt/savers/clock;", "Use custom: /opt/savers/clock"},
      // The path is kept while the system's screen saver is chosen.
      {"ScreenSaver", "CUSTOMPATH=/opt/savers/clock;USECUSTOM=0;",
       "USECUSTOM=False;CUSTOMPATH=/opt/savers/clock;", "Use system screen saver"},
      {"ScreenSaver", "USECUSTOM=1;CUSTOMPATH=/a b/x%3By%25%22z;",
       "USECUSTOM=True;CUSTOMPATH=/a b/x%3By%25\"z;", "Use custom: /a b/x;y%\"z"},
      {"ScreenSaver", "USECUSTOM=True;", "USECUSTOM=True;CUSTOMPATH=;", "Use custom: "},
      {"Lock", "FORCE=True;", "", ""},
      {"Monitor", "FORCE=True;USECUSTOM=True;", "", ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.ID) + " " + C.Text);
    auto Action = Make(C.ID);
    Action->SetConfigString(C.Text);
    EXPECT_EQ(Action->GetConfigString(), C.Saved);
    EXPECT_EQ(Action->GetDescription(), C.Described);
    // A clone goes through the text and comes out the same.
    auto Clone = CloneAction(*Action);
    EXPECT_EQ(Clone->GetConfigString(), C.Saved);
    EXPECT_EQ(Clone->GetDescription(), C.Described);
  }
}

// SetConfigString replaces the settings and does not merge: after the flags and the path were set,
// an empty text must bring each back to the value a new action has.
TEST_F(PowerActionsTest, DefaultsEqualAnEmptySettingsText) {
  for (const char* ID :
       {"Shutdown", "Reboot", "Logoff", "Lock", "Sleep", "Hibernate", "Monitor", "ScreenSaver"}) {
    SCOPED_TRACE(ID);
    auto Fresh = Make(ID);
    auto Loaded = Make(ID);
    Loaded->SetConfigString("FORCE=1;DISABLEWAKEEVENT=1;USECUSTOM=1;CUSTOMPATH=x;");
    Loaded->SetConfigString("");
    EXPECT_EQ(Loaded->GetConfigString(), Fresh->GetConfigString());
  }
}

// Execute reports nothing through Outcome: whichever value it is given comes back unchanged, even
// when the platform refuses. A refusal also raises nothing and leaves no report. Only Logoff
// without Force reacts to it, by ending the session itself.
TEST_F(PowerActionsTest, ExecuteAsksForTheRequestAndLeavesTheOutcome) {
  struct TCase {
    const char* ID;
    const char* Text;
    const char* Calls;
    // Rows that leave this out get null, which means the same calls are expected whether the
    // platform accepts or refuses.
    const char* CallsWhenRefused = nullptr;  // when they differ
  };
  const TCase Cases[] = {
      {"Shutdown", "FORCE=False;", "PowerOff@0"},
      {"Shutdown", "FORCE=True;", "PowerOff@0"},
      {"Reboot", "FORCE=False;", "Reboot@0"},
      {"Reboot", "FORCE=True;", "Reboot@0"},
      // Without Force the desktop is asked first, and the session is ended only when it
      // refuses.
      {"Logoff", "FORCE=False;", "RequestLogout@0", "RequestLogout@0, TerminateSession@0"},
      {"Logoff", "FORCE=True;", "TerminateSession@0"},
      {"Lock", "", "LockSession@0"},
      {"Sleep", "", "Suspend@0"},
      {"Sleep", "FORCE=True;DISABLEWAKEEVENT=True;", "Suspend@0"},
      {"Hibernate", "", "Hibernate@0"},
      {"Hibernate", "FORCE=True;DISABLEWAKEEVENT=False;", "Hibernate@0"},
      // The display actions ask only after their pause.
      {"Monitor", "", "MonitorOff@500"},
      {"ScreenSaver", "", "ActivateScreenSaver@500"},
      {"ScreenSaver", "USECUSTOM=False;CUSTOMPATH=/bin/false;", "ActivateScreenSaver@500"},
      // An empty path names no program: nothing starts and nothing is asked of the system.
      {"ScreenSaver", "USECUSTOM=True;CUSTOMPATH=;", ""},
  };
  for (const bool Succeed : {true, false}) {
    UsePower(Succeed);
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.ID) + " " + C.Text + (Succeed ? " accepted" : " refused"));
      auto Action = Make(C.ID);
      Action->SetConfigString(C.Text);
      // Compared after the runs to show that no program was started, also for the row whose custom
      // path is /bin/false but whose USECUSTOM is off.
      const std::size_t Children = PendingChildren();
      for (const TKvActionResult Given : {arContinue, arCancel, arRestart, arExit}) {
        TKvActionResult Outcome = Given;
        // The display actions move the virtual clock on by their 500 ms pause, so without a reset
        // the second run would read @1000.
        ResetTime();
        ASSERT_NO_THROW(Action->Execute(Outcome));
        EXPECT_EQ(Outcome, Given);
        EXPECT_EQ(TakeCalls(), !Succeed && C.CallsWhenRefused ? C.CallsWhenRefused : C.Calls);
      }
      EXPECT_EQ(PendingChildren(), Children);
    }
  }
  EXPECT_TRUE(F.Reporter.Reports.empty());
}

// The pause must be a running loop, not a blocking wait. With a 200 ms timer, ticks arrive at 200
// and 400, the request follows at 500, and the tick due at 600 is never seen because the timer has
// been killed.
TEST_F(PowerActionsTest, DisplayPauseKeepsTheLoopRunning) {
  const HWND Wnd = F.Loop.AllocateHWnd([&](TMessage& M) {
    Calls.push_back((M.Msg == WM_TIMER ? "tick@" : "post@") +
                    std::to_string(F.Loop.ElapsedMs() - Base));
  });
  for (const char* ID : {"Monitor", "ScreenSaver"}) {
    SCOPED_TRACE(ID);
    auto Action = Make(ID);
    ResetTime();
    F.Loop.SetTimer(Wnd, 200);
    F.Loop.PostMessage(Wnd, WM_USER);
    TKvActionResult Outcome = arContinue;
    Action->Execute(Outcome);
    F.Loop.KillTimer(Wnd);
    const std::string Request = std::string(ID) == "Monitor" ? "MonitorOff" : "ActivateScreenSaver";
    // Posts and timers are handled during the pause; the request comes after it.
    EXPECT_EQ(TakeCalls(), "post@0, tick@200, tick@400, " + Request + "@500");
  }
  F.Loop.DeallocateHWnd(Wnd);
}

// Captions match in any letter case, while IDs do not count: "lock workstation" works and "Lock"
// calls nothing. An unknown caption is passed over without an exception.
TEST_F(PowerActionsTest, ExecuteByCaptionRunsTheDefaults) {
  struct TCase {
    const char* Caption;
    const char* Calls;
  };
  const TCase Cases[] = {
      {"shutdown", "PowerOff@0"},
      {"REBOOT", "Reboot@0"},
      {"Logoff", "RequestLogout@0"},
      {"lock workstation", "LockSession@0"},
      {"Sleep", "Suspend@0"},
      {"hibernate", "Hibernate@0"},
      {"Turn Off Monitor", "MonitorOff@500"},
      {"screen saver", "ActivateScreenSaver@500"},
      // IDs that differ from their captions name nothing here.
      {"Lock", ""},
      {"Monitor", ""},
      {"ScreenSaver", ""},
  };
  // The prototypes' own settings never reach the action that runs.
  for (std::size_t I = 0; I < 8; ++I)
    Types[I]->SetConfigString("FORCE=True;USECUSTOM=True;CUSTOMPATH=;");
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Caption);
    ResetTime();
    ExecuteActionByCaption(Types, C.Caption);
    EXPECT_EQ(TakeCalls(), C.Calls);
  }
}

// The same rule as in the planner's own tests, here with the real Terminal flags. In Sleep,
// Reboot, Monitor it is Reboot that is named, although it is not the first row, while types such
// as Sleep may take any place.
TEST_F(PowerActionsTest, TerminalActionMustStandLast) {
  TFakeWorld World;
  TFakeProject Project;
  TKvPlanner Planner{Ctx};
  TPlannerRecorder Recorder{Planner, Project};
  const std::string Sentinel = "never";
  struct TCase {
    std::vector<const char*> IDs;
    std::string Calls;
  };
  auto Refused = [](const std::string& Caption) {
    return "P, W(Planner cannot start!\r\rTerminal action \"" + Caption +
           "\" must be last on the list.)";
  };
  const TCase Cases[] = {
      {{"Shutdown", "Lock"}, Refused("Shutdown")},
      {{"Sleep", "Reboot", "Monitor"}, Refused("Reboot")},
      {{"Logoff", "Shutdown"}, Refused("Logoff")},
      {{"Lock", "Sleep", "Hibernate", "Monitor", "ScreenSaver", "Shutdown"}, "P, S"},
      {{"Reboot"}, "P, S"},
      {{"ScreenSaver", "Lock"}, "P, S"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Calls);
    Planner.Stop();
    Recorder.Calls.clear();
    Project.Events.clear();
    Project.Actions.clear();
    // An event that never triggers, so nothing runs.
    auto Event = std::make_unique<TFakeEvent>(Ctx, World);
    Event->Name = Sentinel;
    Project.Events.push_back(std::move(Event));
    for (const char* ID : C.IDs)
      Project.Actions.push_back(Make(ID));
    Planner.Start();
    EXPECT_EQ(Recorder.Take(), C.Calls);
    EXPECT_EQ(Planner.State(), C.Calls == "P, S" ? psMonitoring : psStopped);
  }
  Planner.Stop();
  F.Loop.runUntilIdle();
  EXPECT_EQ(TakeCalls(), "");
}

// Round trip through the window: settings go to the controls, the fields are then reset, and
// reading the controls must give back the same text. The Text of each row therefore has to be in
// the form GetConfigString writes, with True or False and all keys.
TEST_F(PowerActionsTest, EditorControlsCarryTheSettings) {
  for (const char* ID : {"Shutdown", "Reboot", "Logoff", "Sleep", "Hibernate", "ScreenSaver"})
    Editors.Add(ID);
  struct TCase {
    const char* ID;
    const char* Text;
    std::vector<std::pair<std::string, bool>> Checks;
    std::string ComboText;  // CB_ScreenSavers, ScreenSaver only
  };
  const TCase Cases[] = {
      {"Shutdown", "FORCE=True;", {{"CheckBox_Force", true}}, ""},
      {"Reboot", "FORCE=False;", {{"CheckBox_Force", false}}, ""},
      {"Logoff", "FORCE=True;", {{"CheckBox_Force", true}}, ""},
      {"Sleep",
       "FORCE=True;DISABLEWAKEEVENT=False;",
       {{"CB_Force", true}, {"CB_DisableWakeEvent", false}},
       ""},
      {"Hibernate",
       "FORCE=False;DISABLEWAKEEVENT=True;",
       {{"CB_Force", false}, {"CB_DisableWakeEvent", true}},
       ""},
      {"ScreenSaver",
       "USECUSTOM=True;CUSTOMPATH=/opt/savers/clock;",
       {{"RB_UseCustom", true}, {"RB_UseSystem", false}},
       "/opt/savers/clock"},
      {"ScreenSaver",
       "USECUSTOM=False;CUSTOMPATH=/opt/savers/stars;",
       {{"RB_UseCustom", false}, {"RB_UseSystem", true}},
       "/opt/savers/stars"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.ID) + " " + C.Text);
    auto Action = Make(C.ID);
    Action->SetConfigString(C.Text);
    Action->ConfigToEditor();
    ASSERT_FALSE(Editors.Created.empty());
    TFakeEditor& E = *Editors.Created.back();
    for (const auto& [Control, Value] : C.Checks) {
      // Looking up a missing name with [] would add it as false, and a misspelled control expected
      // to be off would pass, so its presence is checked first.
      ASSERT_TRUE(E.Checks.count(Control)) << Control;
      EXPECT_EQ(E.Checks[Control], Value) << Control;
    }
    if (std::string(C.ID) == "ScreenSaver") {
      EXPECT_EQ(E.Texts["CB_ScreenSavers"], C.ComboText);
    }
    // Back again from the controls, after the fields were changed meanwhile.
    Action->SetConfigString("");
    Action->EditorToConfig();
    EXPECT_EQ(Action->GetConfigString(), C.Text);
    // Each check box flipped in the window comes back flipped.
    for (const auto& [Control, Value] : C.Checks)
      E.Checks[Control] = !Value;
    Action->EditorToConfig();
    // Writes the fields over the controls again. Had EditorToConfig not taken the flipped values,
    // the old ones would come back here.
    Action->ConfigToEditor();
    for (const auto& [Control, Value] : C.Checks)
      EXPECT_EQ(E.Checks[Control], !Value) << Control;
  }
}

// With neither button ticked the system's screen saver is chosen, so USECUSTOM follows
// RB_UseCustom alone.
TEST_F(PowerActionsTest, ScreenSaverChoiceReadsTheCustomButtonAndKeepsThePath) {
  Editors.Add("ScreenSaver");
  auto Action = Make("ScreenSaver");
  Action->ConfigToEditor();
  TFakeEditor& E = *Editors.Created.back();
  struct TCase {
    bool UseCustom, UseSystem;
    const char* Saved;
  };
  // Only the custom button counts; the path is taken whichever button is ticked.
  const TCase Cases[] = {
      {true, false, "USECUSTOM=True;CUSTOMPATH=/s/clock;"},
      {false, true, "USECUSTOM=False;CUSTOMPATH=/s/clock;"},
      {false, false, "USECUSTOM=False;CUSTOMPATH=/s/clock;"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Saved);
    E.Checks["RB_UseCustom"] = C.UseCustom;
    E.Checks["RB_UseSystem"] = C.UseSystem;
    E.Texts["CB_ScreenSavers"] = "/s/clock";
    Action->EditorToConfig();
    EXPECT_EQ(Action->GetConfigString(), C.Saved);
  }
}

// SetConfigString, ConfigToEditor and EditorToConfig must all do nothing for these types: no
// editor is created and the saved text stays empty, whatever text was given.
TEST_F(PowerActionsTest, TypesWithoutSettingsHaveNoEditor) {
  // Even with an editor on offer, they never ask for one.
  Editors.Add("Lock");
  Editors.Add("Monitor");
  for (const char* ID : {"Lock", "Monitor"}) {
    SCOPED_TRACE(ID);
    auto Action = Make(ID);
    Action->SetConfigString("FORCE=True;");
    Action->ConfigToEditor();
    Action->EditorToConfig();
    EXPECT_EQ(Action->GetConfigString(), "");
  }
  EXPECT_TRUE(Editors.Created.empty());
}

}  // namespace
