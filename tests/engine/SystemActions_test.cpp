#include "engine/MyKvActionsSystem.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/MyPlanner.h"
#include "engine/MyQueryStr.h"
#include "kit/FakeContext.h"
#include "kit/FakeItems.h"
#include "kit/Files.h"
#include "kit/TempEnv.h"
#include "platform/DialUp.h"
#include "platform/Process.h"
#include "platform/Sound.h"

namespace fs = std::filesystem;

namespace {

// What the sound and dial-up routines were asked for, with the virtual time of each request.
struct TJournal {
  explicit TJournal(const TFakeMessageLoop& Loop) : Loop(Loop) {}
  void Add(const std::string& Line) {
    Lines.push_back(Line + "@" + std::to_string(Loop.ElapsedMs() - Base));
  }
  std::string Take() {
    std::string Text;
    for (const std::string& L : Lines)
      Text += (Text.empty() ? "" : ", ") + L;
    Lines.clear();
    return Text;
  }
  const TFakeMessageLoop& Loop;
  std::uint64_t Base = 0;
  std::vector<std::string> Lines;
};

class TRecordingSound : public ISoundPlatform {
 public:
  TRecordingSound(TJournal& J, TMuteChange Mute) : J(J), Mute(Mute) {}
  bool PlayFile(const std::string& FileName, bool Wait) override {
    J.Add("PlayFile(" + fs::path(FileName).filename().string() + (Wait ? ", wait)" : ")"));
    return false;
  }
  bool PlayImage(std::shared_ptr<const std::string>, bool, bool) override {
    J.Add("PlayImage");
    return false;
  }
  bool StopSound() override {
    J.Add("StopSound");
    return true;
  }
  TMuteChange SetMute(bool M) override {
    J.Add(M ? "Mute" : "Unmute");
    return Mute;
  }

 private:
  TJournal& J;
  TMuteChange Mute;
};

class TRecordingDialUp : public IDialUpPlatform {
 public:
  explicit TRecordingDialUp(TJournal& J) : J(J) {}
  std::optional<std::vector<std::string>> ActiveConnections() override { return Active; }
  bool HangUp(const std::string& Connection) override {
    J.Add("HangUp(" + Connection + ")");
    return !Refused.count(Connection);
  }
  std::optional<std::vector<std::string>> Active = std::vector<std::string>{};
  std::set<std::string> Refused;

 private:
  TJournal& J;
};

class SystemActionsTest : public ::testing::Test {
 protected:
  SystemActionsTest() {
    UseSound(TMuteChange::Changed);
    auto Fake = std::make_unique<TRecordingDialUp>(J);
    DialUp = Fake.get();
    PreviousDialUp = SetDialUpPlatform(std::move(Fake));
  }
  ~SystemActionsTest() override {
    SetSoundPlatform(std::move(PreviousSound));
    SetDialUpPlatform(std::move(PreviousDialUp));
  }
  void SetUp() override { RegisterActionTypes(Types, Ctx); }
  void TearDown() override { FreeActionList(Types); }

  void UseSound(TMuteChange Mute) {
    auto Old = SetSoundPlatform(std::make_unique<TRecordingSound>(J, Mute));
    if (!PreviousSound)
      PreviousSound = std::move(Old);
  }
  std::unique_ptr<TKvActionObject> Make(const std::string& ID, const std::string& Text) {
    auto Action = CreateActionByID(Types, ID);
    EXPECT_NE(Action, nullptr) << ID;
    if (Action)
      Action->SetConfigString(Text);
    return Action;
  }
  // Executes and checks that the outcome is left as it was given.
  void Run(TKvActionObject& Action) {
    for (const TKvActionResult Given : {arContinue, arCancel}) {
      TKvActionResult Outcome = Given;
      Action.Execute(Outcome);
      EXPECT_EQ(Outcome, Given);
    }
  }

  TFakeContext F;
  TFakeEditors Editors;
  TKvContext Ctx{F.Context, &Editors.Factory, nullptr};
  TKvActions Types;
  TJournal J{F.Loop};
  TRecordingDialUp* DialUp = nullptr;
  std::shared_ptr<ISoundPlatform> PreviousSound;
  std::shared_ptr<IDialUpPlatform> PreviousDialUp;
  TTempDir TempDir;
  const std::string Temp = TempDir.Path.string();
};

}  // namespace

TEST_F(SystemActionsTest, TypesStandAtTheirPlacesInTheRegistry) {
  struct TType {
    std::size_t Index;
    const char* ID;
    const char* Caption;
    bool CanRunDirectly;
  };
  const TType Expected[] = {
      {8, "Volume", "Volume", false},
      {9, "HangUp", "Hang Up", true},
      {12, "PlaySound", "Play Sound", false},
      {13, "RunProgram", "Run Program", false},
      {14, "OpenFile", "Open File", false},
      {15, "CloseWindow", "Close Window", false},
      {16, "KillProcess", "Kill Process", false},
  };
  for (const TType& E : Expected) {
    SCOPED_TRACE(E.ID);
    ASSERT_GT(Types.size(), E.Index);
    const TKvActionObject& Type = *Types[E.Index];
    EXPECT_EQ(Type.ID, E.ID);
    EXPECT_EQ(Type.Caption, E.Caption);
    EXPECT_EQ(Type.CanRunDirectly, E.CanRunDirectly);
    EXPECT_FALSE(Type.Terminal);
    auto Fresh = Type.Create();
    EXPECT_EQ(typeid(*Fresh), typeid(Type));
  }
}

TEST_F(SystemActionsTest, ConstructorDefaultsDifferFromAMissingKey) {
  struct TCase {
    const char* ID;
    const char* Fresh;      // settings text of a new action
    const char* Described;  // and its description
    const char* Empty;      // after loading an empty settings text
  };
  const TCase Cases[] = {
      {"Volume", "MUTE=True;", "Mute master volume", "MUTE=False;"},
      {"PlaySound", "FILE=;WAIT=True;", "\"\" (wait)", "FILE=;WAIT=False;"},
      {"RunProgram", "COMMAND=;WAIT=True;", " (wait)", "COMMAND=;WAIT=False;"},
      {"OpenFile", "FILENAME=;", "", "FILENAME=;"},
      {"CloseWindow", "WINDOWTITLE=;", "\"\"", "WINDOWTITLE=;"},
      {"KillProcess", "PROCESSNAME=;", "\"\"", "PROCESSNAME=;"},
      {"HangUp", "", "", ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.ID);
    auto Action = Make(C.ID, "");
    auto Fresh = CreateActionByID(Types, C.ID);
    EXPECT_EQ(Fresh->GetConfigString(), C.Fresh);
    EXPECT_EQ(Fresh->GetDescription(), C.Described);
    EXPECT_EQ(Action->GetConfigString(), C.Empty);
  }
}

TEST_F(SystemActionsTest, SettingsTextAndDescription) {
  struct TCase {
    const char* ID;
    const char* Text;   // given to SetConfigString
    const char* Saved;  // what GetConfigString gives back
    const char* Described;
  };
  const TCase Cases[] = {
      {"Volume", "MUTE=1;", "MUTE=True;", "Mute master volume"},
      {"Volume", "mute=TRUE;", "MUTE=True;", "Mute master volume"},
      {"Volume", "MUTE=yes;", "MUTE=False;", "Unmute master volume"},
      {"Volume", "MUTE=False;", "MUTE=False;", "Unmute master volume"},
      {"PlaySound", "FILE=/usr/share/sounds/ding.wav;WAIT=True;",
       "FILE=/usr/share/sounds/ding.wav;WAIT=True;", "\"ding.wav\" (wait)"},
      {"PlaySound", "WAIT=0;FILE=C:\\Sounds\\ding.wav;", "FILE=C:\\Sounds\\ding.wav;WAIT=False;",
       "\"ding.wav\""},
      // ":" is no folder separator here.
      {"PlaySound", "FILE=a:b.wav;WAIT=1;", "FILE=a:b.wav;WAIT=True;", "\"a:b.wav\" (wait)"},
      {"PlaySound", "FILE=/sounds/;", "FILE=/sounds/;WAIT=False;", "\"\""},
      {"PlaySound", "FILE=/a%3Bb/x%25y.wav;", "FILE=/a%3Bb/x%25y.wav;WAIT=False;", "\"x%y.wav\""},
      {"RunProgram", "COMMAND=\"/opt/my tools/backup\" --all;WAIT=True;",
       "COMMAND=\"/opt/my tools/backup\" --all;WAIT=True;",
       "\"/opt/my tools/backup\" --all (wait)"},
      {"RunProgram", "COMMAND=sync;", "COMMAND=sync;WAIT=False;", "sync"},
      {"OpenFile", "FILENAME=/home/u/Documents/report.pdf;",
       "FILENAME=/home/u/Documents/report.pdf;", "report.pdf"},
      {"OpenFile", "FILENAME=D:\\notes\\todo.txt;", "FILENAME=D:\\notes\\todo.txt;", "todo.txt"},
      {"OpenFile", "FILENAME=readme;", "FILENAME=readme;", "readme"},
      {"CloseWindow", "WINDOWTITLE=Untitled - Editor;", "WINDOWTITLE=Untitled - Editor;",
       "\"Untitled - Editor\""},
      {"CloseWindow", "WINDOWTITLE=*Firefox?;", "WINDOWTITLE=*Firefox?;", "\"*Firefox?\""},
      {"KillProcess", "PROCESSNAME=GEDIT;", "PROCESSNAME=GEDIT;", "\"GEDIT\""},
      {"KillProcess", "OTHER=1;", "PROCESSNAME=;", "\"\""},
      {"HangUp", "MUTE=True;FILE=x;", "", ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.ID) + " " + C.Text);
    auto Action = Make(C.ID, C.Text);
    EXPECT_EQ(Action->GetConfigString(), C.Saved);
    EXPECT_EQ(Action->GetDescription(), C.Described);
    auto Clone = CloneAction(*Action);
    EXPECT_EQ(Clone->GetConfigString(), C.Saved);
    EXPECT_EQ(Clone->GetDescription(), C.Described);
  }
}

TEST_F(SystemActionsTest, VolumeAsksForTheMuteAndIgnoresTheAnswer) {
  for (const TMuteChange Answer :
       {TMuteChange::Changed, TMuteChange::AlreadySet, TMuteChange::Failed}) {
    UseSound(Answer);
    for (const char* Text : {"MUTE=True;", "MUTE=False;", ""}) {
      SCOPED_TRACE(Text);
      auto Action = Make("Volume", Text);
      Run(*Action);
      const std::string Asked = std::string(Text) == "MUTE=True;" ? "Mute@0" : "Unmute@0";
      EXPECT_EQ(J.Take(), Asked + ", " + Asked);
    }
    // A new action mutes.
    auto Fresh = CreateActionByID(Types, "Volume");
    TKvActionResult Outcome = arContinue;
    Fresh->Execute(Outcome);
    EXPECT_EQ(J.Take(), "Mute@0");
  }
}

TEST_F(SystemActionsTest, HangUpHangsUpThenPausesWithoutHandlingMessages) {
  struct TCase {
    const char* Name;
    std::optional<std::vector<std::string>> Active;
    std::set<std::string> Refused;
    std::string Calls;
    std::uint64_t Paused;
  };
  const TCase Cases[] = {
      {"none", std::vector<std::string>{}, {}, "", 1000},
      {"two", std::vector<std::string>{"/a/1", "/a/2"}, {}, "HangUp(/a/1)@0, HangUp(/a/2)@0", 1000},
      {"first refused", std::vector<std::string>{"/a/1", "/a/2"}, {"/a/1"}, "HangUp(/a/1)@0", 1000},
      {"too many", std::vector<std::string>(9, "/a/x"), {}, "", 0},
      {"no service", std::nullopt, {}, "", 0},
  };
  // A timer and a post are due during the pause: neither may be handled before it ends.
  std::vector<std::string> Handled;
  const HWND Wnd = F.Loop.AllocateHWnd([&](TMessage& M) {
    Handled.push_back((M.Msg == WM_TIMER ? "tick@" : "post@") + std::to_string(F.Loop.ElapsedMs()));
  });
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    DialUp->Active = C.Active;
    DialUp->Refused = C.Refused;
    auto Action = Make("HangUp", "");
    F.Loop.SetTimer(Wnd, 100);
    F.Loop.PostMessage(Wnd, WM_USER);
    Handled.clear();
    J.Base = F.Loop.ElapsedMs();
    TKvActionResult Outcome = arContinue;
    Action->Execute(Outcome);
    EXPECT_EQ(Outcome, arContinue);
    EXPECT_EQ(J.Take(), C.Calls);
    EXPECT_EQ(F.Loop.ElapsedMs() - J.Base, C.Paused);
    EXPECT_TRUE(Handled.empty());
    F.Loop.KillTimer(Wnd);
    F.Loop.runUntilIdle();
  }
  F.Loop.DeallocateHWnd(Wnd);
}

TEST_F(SystemActionsTest, PlaySoundPlaysOnlyAnExistingFile) {
  const std::string Ding = Temp + "/ding.wav";
  std::ofstream(Ding) << "whatever the file holds: the player decides";
  fs::create_directory(Temp + "/folder.wav");
  struct TCase {
    std::string Text;
    std::string Calls;
  };
  const TCase Cases[] = {
      {"FILE=" + Ding + ";WAIT=True;", "PlayFile(ding.wav, wait)@0"},
      {"FILE=" + Ding + ";WAIT=False;", "PlayFile(ding.wav)@0"},
      // Nothing at all, not even a stop of what plays.
      {"FILE=" + Temp + "/missing.wav;WAIT=True;", ""},
      {"FILE=" + Temp + "/folder.wav;WAIT=True;", ""},
      {"FILE=;WAIT=True;", ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    auto Action = Make("PlaySound", C.Text);
    TKvActionResult Outcome = arContinue;
    Action->Execute(Outcome);
    EXPECT_EQ(Outcome, arContinue);
    EXPECT_EQ(J.Take(), C.Calls);
  }
}

TEST_F(SystemActionsTest, EmptyNamesDoNothing) {
  // No display and no opener: nothing may be reached, and nothing raises.
  TEnvScope NoDisplay("DISPLAY", std::nullopt);
  TEnvScope NoOpener("KORVANE_OPENER", Temp + "/no-opener");
  const std::size_t Children = PendingChildren();
  for (const char* Text : {"", "WINDOWTITLE=;", "WINDOWTITLE=Some window;"})
    Run(*Make("CloseWindow", Text));
  for (const char* Text : {"", "PROCESSNAME=;", "PROCESSNAME=kv-no-such-program;"})
    Run(*Make("KillProcess", Text));
  for (const char* Text : {"", "FILENAME=/no/such/file.txt;"})
    Run(*Make("OpenFile", Text));
  for (const char* Text : {"", "COMMAND=;WAIT=True;", "COMMAND=kv-no-such-program --x;WAIT=True;"})
    Run(*Make("RunProgram", Text));
  EXPECT_EQ(PendingChildren(), Children);
  EXPECT_EQ(J.Take(), "");
}

TEST_F(SystemActionsTest, AnInvalidMaskRaisesOutOfCloseWindow) {
  TEnvScope NoDisplay("DISPLAY", std::nullopt);
  auto Action = Make("CloseWindow", "WINDOWTITLE=[Editor*;");
  TKvActionResult Outcome = arContinue;
  try {
    Action->Execute(Outcome);
    FAIL() << "no error";
  } catch (const std::exception& E) {
    EXPECT_EQ(std::string(E.what()).rfind("'[Editor*' is an invalid mask at (", 0), 0u) << E.what();
  }
  // A title without wildcards is no mask, brackets and all.
  Run(*Make("CloseWindow", "WINDOWTITLE=[Editor;"));
}

TEST_F(SystemActionsTest, RunProgramWaitsAndTheRunGoesOnWhateverTheExitCode) {
  const std::string Dump = Temp + "/argv";
  TEnvScope DumpTo("KV_ARGV_DUMP", Dump);
  TEnvScope Exit("KV_ARGV_EXIT", "3");
  TFakeWorld World;
  TFakeProject Project;
  TKvPlanner Planner{Ctx};
  TPlannerRecorder Recorder{Planner, Project};
  Project.Actions.push_back(Make("RunProgram", std::string("COMMAND=\"") + KORVANE_ARGV_DUMP +
                                                   "\" first \"second one\";WAIT=1;"));
  auto After = std::make_unique<TFakeAction>(Ctx, World);
  After->Name = "after";
  Project.Actions.push_back(std::move(After));
  World.During["after"] = [&] {
    // The program has ended before the next action starts.
    const std::string Records = ReadFile(Dump);
    EXPECT_NE(Records.find(std::string("A:first") + '\0' + "A:second one" + '\0'),
              std::string::npos);
  };
  Planner.RunActions();
  EXPECT_EQ(Recorder.Take(), "P, F");
  EXPECT_EQ(World.Count("exec after"), 1);
  EXPECT_TRUE(fs::exists(Dump));
}

TEST_F(SystemActionsTest, EditorControlsCarryTheSettings) {
  for (const char* ID :
       {"Volume", "PlaySound", "RunProgram", "OpenFile", "CloseWindow", "KillProcess"})
    Editors.Add(ID);
  struct TCase {
    const char* ID;
    const char* Text;
    std::vector<std::pair<std::string, bool>> Checks;
    std::vector<std::pair<std::string, std::string>> Texts;
  };
  const TCase Cases[] = {
      {"Volume", "MUTE=True;", {{"RadioButton_Mute", true}, {"RadioButton_UnMute", false}}, {}},
      {"Volume", "MUTE=False;", {{"RadioButton_Mute", false}, {"RadioButton_UnMute", true}}, {}},
      {"PlaySound",
       "FILE=/s/ding.wav;WAIT=True;",
       {{"CheckBox_Wait", true}},
       {{"Edit_File", "/s/ding.wav"}}},
      {"PlaySound", "FILE=;WAIT=False;", {{"CheckBox_Wait", false}}, {{"Edit_File", ""}}},
      {"RunProgram",
       "COMMAND=\"/opt/a b/run\" -x;WAIT=False;",
       {{"CheckBox_Wait", false}},
       {{"Edit_Command", "\"/opt/a b/run\" -x"}}},
      {"OpenFile", "FILENAME=/d/report.pdf;", {}, {{"Edit_File", "/d/report.pdf"}}},
      {"CloseWindow", "WINDOWTITLE=*Editor;", {}, {{"ComboBox_Title", "*Editor"}}},
      {"KillProcess", "PROCESSNAME=gedit;", {}, {{"ComboBox_Title", "gedit"}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.ID) + " " + C.Text);
    auto Action = Make(C.ID, C.Text);
    Action->ConfigToEditor();
    ASSERT_FALSE(Editors.Created.empty());
    TFakeEditor& E = *Editors.Created.back();
    for (const auto& [Control, Value] : C.Checks) {
      ASSERT_TRUE(E.Checks.count(Control)) << Control;
      EXPECT_EQ(E.Checks[Control], Value) << Control;
    }
    for (const auto& [Control, Value] : C.Texts) {
      ASSERT_TRUE(E.Texts.count(Control)) << Control;
      EXPECT_EQ(E.Texts[Control], Value) << Control;
    }
    // Back from the controls, after the fields were changed meanwhile.
    Action->SetConfigString(
        "MUTE=1;WAIT=1;FILE=x;COMMAND=x;FILENAME=x;WINDOWTITLE=x;PROCESSNAME=x;");
    Action->EditorToConfig();
    EXPECT_EQ(Action->GetConfigString(), C.Text);
  }
}

TEST_F(SystemActionsTest, VolumeReadsTheMuteButtonAlone) {
  Editors.Add("Volume");
  auto Action = Make("Volume", "");
  Action->ConfigToEditor();
  TFakeEditor& E = *Editors.Created.back();
  struct TCase {
    bool Mute, UnMute;
    const char* Saved;
  };
  const TCase Cases[] = {
      {true, false, "MUTE=True;"},
      {false, true, "MUTE=False;"},
      {false, false, "MUTE=False;"},
      {true, true, "MUTE=True;"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Saved);
    E.Checks["RadioButton_Mute"] = C.Mute;
    E.Checks["RadioButton_UnMute"] = C.UnMute;
    Action->EditorToConfig();
    EXPECT_EQ(Action->GetConfigString(), C.Saved);
  }
}

TEST_F(SystemActionsTest, HangUpHasNoEditorAndRunsByCaption) {
  Editors.Add("HangUp");
  auto Action = Make("HangUp", "");
  // Even with an editor on offer, it never asks for one.
  Action->ConfigToEditor();
  Action->EditorToConfig();
  EXPECT_TRUE(Editors.Created.empty());

  DialUp->Active = std::vector<std::string>{"/a/1"};
  J.Base = F.Loop.ElapsedMs();
  ExecuteActionByCaption(Types, "hang up");
  EXPECT_EQ(J.Take(), "HangUp(/a/1)@0");
  // The others need their settings, so they never run by caption.
  for (const char* Caption : {"Volume", "Play Sound", "Run Program", "Open File", "Close Window",
                              "Kill Process", "HangUp"})
    ExecuteActionByCaption(Types, Caption);
  EXPECT_EQ(J.Take(), "");
}
