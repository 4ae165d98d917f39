// The command line as a user or a script gives it: the built program run as a child process on
// the offscreen platform, with a private bus whose logind is a mock, and its folders in temporary
// places. The early switches are also run in this process with a failing action type.

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/KorvaneApp.h"
#include "desktop/MyConfig.h"
#include "desktop/MyConfigCommandLine.h"
#include "desktop/mainwindow/MainForm.h"
#include "desktop/mainwindow/MyTrayIcon.h"
#include "engine/MyKvActionsPower.h"
#include "engine/MyKvEventsTimed.h"
#include "engine/MyPresets.h"
#include "kit/DBusRig.h"
#include "kit/FakeContext.h"
#include "kit/FakeMessageLoop.h"
#include "kit/Files.h"
#include "kit/InstanceLoop.h"
#include "kit/MainFormAccess.h"
#include "kit/NullTray.h"
#include "kit/RecordingReporter.h"
#include "kit/TempEnv.h"
#include "kit/Wait.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "platform/SingleInstance.h"
#include "system/MyWindowMessages.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The settings text of an item, as the program itself writes it.
struct TItems {
  TFakeContext Fake;
  TKvContext Context{Fake.Context, nullptr, nullptr};

  // A project of a countdown of Seconds followed by Lock Workstation.
  void WriteLockProject(const std::string& FileName, std::int32_t Seconds) {
    TKvEvents Events;
    auto Countdown = std::make_unique<TKvEventCountdown>(Context);
    Countdown->Time = Seconds;
    Events.push_back(std::move(Countdown));
    TKvActions Actions;
    Actions.push_back(std::make_unique<TKvActionLock>(Context));
    TIniFile Ini;
    WritePreset(Ini, lgAll, Events, Actions);
    fs::create_directories(fs::path(FileName).parent_path());
    Ini.SaveToFile(FileName, 0600);
  }
  std::string CountdownConfig(std::int32_t Seconds) {
    TKvEventCountdown Countdown(Context);
    Countdown.Time = Seconds;
    return Countdown.GetConfigString();
  }
};

using TCalls = std::vector<TDBusCallRecord>;

// What the child is given to show its windows on.
enum class TScreen {
  Offscreen,
  // No display at all: cron, ssh.
  None,
  // DISPLAY names a server that is not there (gone with the logout).
  Dead,
};

// A display number no server of this machine answers on.
std::string DeadDisplay() {
  int Number = 199;
  while (fs::exists("/tmp/.X" + std::to_string(Number) + "-lock") ||
         fs::exists("/tmp/.X11-unix/X" + std::to_string(Number)))
    ++Number;
  return ":" + std::to_string(Number);
}

// Counts the files written under their final name in a folder: an atomic replacement is one
// rename, a plain write one close after writing.
class TWriteCounter {
 public:
  explicit TWriteCounter(const std::string& Folder) {
    Fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(Fd, Folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~TWriteCounter() { ::close(Fd); }
  int Count(const std::string& Name) {
    alignas(inotify_event) char Buffer[16384];
    ssize_t N;
    while ((N = ::read(Fd, Buffer, sizeof Buffer)) > 0) {
      for (char* P = Buffer; P < Buffer + N;) {
        const auto* Event = reinterpret_cast<const inotify_event*>(P);
        if (Event->len > 0)
          ++Counts[Event->name];
        P += sizeof(inotify_event) + Event->len;
      }
    }
    return Counts[Name];
  }

 private:
  int Fd = -1;
  std::map<std::string, int> Counts;
};

struct CommandLineTest : ::testing::Test {
  void SetUp() override {
    // The bus comes first: the children inherit its address from this process's environment.
    Logind = &TDBusRig::Shared().StartTemplate("logind");
    Logind->MockCall("AddSession", {"string:c1", "string:seat0", "uint32:1000", "string:someone",
                                    "boolean:true"});
    Logind->ClearCalls();
  }
  void TearDown() override { Logind->Stop(); }

  QProcessEnvironment Environment(TScreen Screen = TScreen::Offscreen) const {
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("KORVANE_CONFIG_DIR", QString::fromStdString(Config.Path));
    Env.insert("XDG_CONFIG_HOME", QString::fromStdString(ConfigHome.Path));
    Env.insert("XDG_RUNTIME_DIR", QString::fromStdString(Runtime.Path));
    Env.insert("XDG_SESSION_ID", "c1");
    // The program's message loop keeps one small object past its end on purpose.
    Env.insert("ASAN_OPTIONS", Env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    Env.remove("APPIMAGE");
    if (Screen == TScreen::Offscreen) {
      Env.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
      Env.remove("QT_QPA_PLATFORM");
      Env.remove("DISPLAY");
      Env.remove("WAYLAND_DISPLAY");
      if (Screen == TScreen::Dead)
        Env.insert("DISPLAY", QString::fromStdString(DeadDisplay()));
    }
    return Env;
  }
  void Launch(QProcess& Program, const std::vector<std::string>& Args,
              TScreen Screen = TScreen::Offscreen) {
    QStringList List;
    for (const std::string& Arg : Args)
      List << QString::fromStdString(Arg);
    Program.setProcessEnvironment(Environment(Screen));
    Program.setProgram(KORVANE_BINARY);
    Program.setArguments(List);
    Program.setProcessChannelMode(QProcess::ForwardedChannels);
    Program.start();
    ASSERT_TRUE(Program.waitForStarted(10000));
  }
  // The exit code of a run that ends by itself.
  int RunToEnd(const std::vector<std::string>& Args, TScreen Screen = TScreen::Offscreen) {
    QProcess Program;
    Launch(Program, Args, Screen);
    if (!Program.waitForFinished(30000)) {
      Program.kill();
      Program.waitForFinished();
      ADD_FAILURE() << "the program did not end";
      return -1;
    }
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    return Program.exitCode();
  }
  // The main window's start-up has run: the instance listens for show requests.
  bool InstanceListening() const {
    std::error_code Ignored;
    for (const auto& Entry : fs::directory_iterator(Runtime.Path, Ignored))
      if (Entry.path().extension() == ".sock")
        return true;
    return false;
  }
  bool Locked() const { return !Logind->Calls("LockSession").empty(); }
  void Terminate(QProcess& Program) {
    ::kill(static_cast<pid_t>(Program.processId()), SIGTERM);
    ASSERT_TRUE(Program.waitForFinished(30000));
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program.exitCode(), 0);
  }
  std::string SettingsFile() const { return (Config.Path / "korvane.ini").string(); }
  std::string PresetsFolder() const { return (Config.Path / "Presets").string(); }
  std::string DefaultPreset() const { return PresetsFolder() + "/[default].kvp"; }

  TDBusMock* Logind = nullptr;
  // The instance socket lives in Runtime: its path must stay short.
  TTempDir Config, ConfigHome, Runtime{"/tmp"};
  TItems Items;
};

TEST_F(CommandLineTest, EarlySwitchesEndBeforeAnyWindowAndTouchNoSettings) {
  using enum TScreen;
  const struct {
    std::vector<std::string> Args;
    TScreen Screen;
    TCalls Expected;
  } Cases[] = {
      {{"/action", "Lock Workstation"}, Offscreen, {{"LockSession", {"c1"}}}},
      // From cron or ssh, with no display at all.
      {{"/action", "Shutdown"}, None, {{"PowerOff", {"False"}}}},
      {{"/action", "Lock Workstation"}, None, {{"LockSession", {"c1"}}}},
      // After the logout, or from a script that inherited a display long gone.
      {{"/action", "Lock Workstation"}, Dead, {{"LockSession", {"c1"}}}},
      {{"/action", "Shutdown"}, Dead, {{"PowerOff", {"False"}}}},
      {{"/uninstall"}, Dead, {}},
      // A type that may not run directly, no such type, no operand.
      {{"/action", "Message"}, Offscreen, {}},
      {{"/action", "No Such Action"}, Offscreen, {}},
      {{"/action"}, Offscreen, {}},
      {{"/uninstall"}, None, {}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE((Case.Args.size() > 1 ? Case.Args[1] : Case.Args[0]) + " screen " +
                 std::to_string(static_cast<int>(Case.Screen)));
    Logind->ClearCalls();
    EXPECT_EQ(RunToEnd(Case.Args, Case.Screen), 0);
    EXPECT_EQ(Logind->Calls(), Case.Expected);
    // No settings, presets or instance files; nothing else asked of logind.
    EXPECT_TRUE(fs::is_empty(Config.Path));
    EXPECT_TRUE(fs::is_empty(Runtime.Path));
    EXPECT_TRUE(fs::is_empty(ConfigHome.Path));
  }
}

TEST_F(CommandLineTest, ASecondCopyRunsItsActionWhileAnInstanceRuns) {
  std::ofstream(SettingsFile()) << "[General]\r\nAppOnlyOneInstance=1\r\n";
  QProcess First;
  Launch(First, {});
  ASSERT_TRUE(WaitUntil([&] { return InstanceListening(); }, 30s));
  const std::string Before = ReadFile(SettingsFile());

  EXPECT_EQ(RunToEnd({"/action", "Lock Workstation"}), 0);
  EXPECT_EQ(Logind->Calls("LockSession"), (TCalls{{"LockSession", {"c1"}}}));
  EXPECT_EQ(ReadFile(SettingsFile()), Before);
  Terminate(First);
}

TEST_F(CommandLineTest, UninstallRemovesOnlyThisProgramsAutostartEntry) {
  TEnvScope Home{"XDG_CONFIG_HOME", ConfigHome.Path};
  SetProgramFileName("/opt/another/korvane");
  SetAutorun(true);
  const std::string Other = GetAutorunFileName();
  // The child knows itself by its resolved file.
  SetProgramFileName(fs::canonical(KORVANE_BINARY).string());
  SetAutorun(true);
  ASSERT_TRUE(IsAutorunEnabled());

  EXPECT_EQ(RunToEnd({"/uninstall"}), 0);
  EXPECT_FALSE(fs::exists(GetAutorunFileName()));
  EXPECT_TRUE(fs::exists(Other));
  // Again, with nothing left to remove.
  EXPECT_EQ(RunToEnd({"/uninstall"}), 0);
  EXPECT_TRUE(fs::exists(Other));
  EXPECT_TRUE(fs::is_empty(Config.Path));
}

TEST_F(CommandLineTest, ASwitchCountsOnlyAsTheFirstArgumentInItsExactSpelling) {
  const std::vector<std::vector<std::string>> Cases = {
      {"/ACTION", "Lock Workstation"},
      {"-action", "Lock Workstation"},
      {"x", "/action", "Lock Workstation"},
      {"/Uninstall"},
  };
  for (const auto& Args : Cases) {
    SCOPED_TRACE(Args[0]);
    for (const auto& Entry : fs::directory_iterator(Runtime.Path))
      fs::remove_all(Entry.path());
    Logind->ClearCalls();
    QProcess Program;
    Launch(Program, Args);
    // The main window's start-up runs only once the early command line has passed.
    ASSERT_TRUE(WaitUntil([&] { return InstanceListening(); }, 30s));
    Terminate(Program);
    // The listener above shows a normal start; whether the settings get saved depends on the
    // signal coming after the start-up sequence, which a loaded machine does not promise.
    EXPECT_FALSE(Locked());
  }
}

TEST_F(CommandLineTest, PresetSwitchLoadsThePresetAndStartsMonitoringIt) {
  TTempDir Elsewhere;
  const struct {
    const char* Name;
    std::string File;     // the preset written for the run; empty for none
    std::string Operand;  // argument 2
    bool LockByDefault;   // the "[default]" project is the lock project
  } Cases[] = {
      {"by name", PresetsFolder() + "/Quick Lock.kvp", "Quick Lock", false},
      {"by path", (Elsewhere.Path / "somewhere.kvp").string(),
       (Elsewhere.Path / "somewhere.kvp").string(), false},
      // No such preset: the planner starts with the project the window holds.
      {"missing", "", "Nothing Here", true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    fs::remove_all(PresetsFolder());
    fs::remove(SettingsFile());
    if (!Case.File.empty())
      Items.WriteLockProject(Case.File, 1);
    if (Case.LockByDefault)
      Items.WriteLockProject(DefaultPreset(), 1);
    Logind->ClearCalls();

    QProcess Program;
    Launch(Program, {"/preset", Case.Operand});
    EXPECT_TRUE(WaitUntil([&] { return Locked(); }, 30s));
    Terminate(Program);
    EXPECT_EQ(Logind->Calls("LockSession"), (TCalls{{"LockSession", {"c1"}}}));
    // The lists held the loaded project: it is the "[default]" project now.
    TIniFile Saved;
    Saved.LoadFromFile(DefaultPreset());
    EXPECT_EQ(Saved.ReadString("Event1", "ID", ""), "Countdown");
    EXPECT_EQ(Saved.ReadString("Event1", "Config", ""), Items.CountdownConfig(1));
    EXPECT_EQ(Saved.ReadString("Action1", "ID", ""), "Lock");
  }
}

TEST_F(CommandLineTest, MonitoringAtLaunchAndTheStateSavedOnceOnTermination) {
  const struct {
    const char* Name;
    std::vector<std::string> Args;
    // The project in the lists at the end, and so saved.
    std::int32_t SavedCountdown;
  } Cases[] = {
      {"no switch", {}, 1},
      // The planner already monitors "[default]" when the preset arrives: the start request
      // finds it running, and the preset is only shown.
      {"with a preset", {"/preset", "Long"}, 3600},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::ofstream(SettingsFile()) << "[General]\r\nStartEventsOnProgramLaunch=1\r\n\r\n"
                                     "[Positions]\r\nMainPosX=100\r\nMainPosY=120\r\n"
                                     "MainWidth=500\r\nMainHeight=400\r\n";
    Items.WriteLockProject(DefaultPreset(), 1);
    Items.WriteLockProject(PresetsFolder() + "/Long.kvp", 3600);
    TWriteCounter ConfigWrites(Config.Path), PresetWrites(PresetsFolder());
    Logind->ClearCalls();

    QProcess Program;
    Launch(Program, Case.Args);
    EXPECT_TRUE(WaitUntil([&] { return Locked(); }, 30s));
    Terminate(Program);

    EXPECT_EQ(ConfigWrites.Count("korvane.ini"), 1);
    EXPECT_EQ(PresetWrites.Count("[default].kvp"), 1);
    EXPECT_EQ(PresetWrites.Count("Long.kvp"), 0);
    TIniFile Settings;
    Settings.LoadFromFile(SettingsFile());
    EXPECT_EQ(Settings.ReadString("General", "StartEventsOnProgramLaunch", ""), "1");
    EXPECT_EQ(Settings.ReadString("Positions", "MainPosX", ""), "100");
    EXPECT_EQ(Settings.ReadString("Positions", "MainPosY", ""), "120");
    EXPECT_EQ(Settings.ReadString("Positions", "MainWidth", ""), "500");
    EXPECT_EQ(Settings.ReadString("Positions", "MainHeight", ""), "400");
    TIniFile Saved;
    Saved.LoadFromFile(DefaultPreset());
    EXPECT_EQ(Saved.ReadString("Event1", "Config", ""), Items.CountdownConfig(Case.SavedCountdown));
  }
}

// Presets that "/preset" cannot read: an unknown logic, a malformed settings text.
const struct {
  const char* Name;
  const char* Text;
} UnreadablePresets[] = {
    {"Broken Logic", "[General]\r\nLogic=7\r\n"},
    {"Broken Config",
     "[General]\r\nLogic=0\r\n\r\n[Event1]\r\nID=Countdown\r\nConfig=TIME=%zz;\r\n"},
};

TEST_F(CommandLineTest, ATerminationDuringTheLateErrorBoxEndsTheProgramAndSavesOnceAtTheEnd) {
  for (const auto& Preset : UnreadablePresets) {
    SCOPED_TRACE(Preset.Name);
    std::ofstream(SettingsFile()) << "[Positions]\r\nMainPosX=100\r\nMainPosY=120\r\n"
                                     "MainWidth=500\r\nMainHeight=400\r\n";
    Items.WriteLockProject(DefaultPreset(), 3600);
    const std::string Broken = PresetsFolder() + "/" + Preset.Name + ".kvp";
    std::ofstream(Broken) << Preset.Text;
    const std::string BrokenText = ReadFile(Broken);
    TWriteCounter ConfigWrites(Config.Path), PresetWrites(PresetsFolder());

    QProcess Program;
    Launch(Program, {"/preset", Preset.Name});
    // The only loop that runs is the error box's: the main loop comes after it.
    const std::string Socket = Runtime.Path.string() + "/" +
                               InstanceFileStem(WM_SHOWINSTANCE_NAME) + "-" +
                               std::to_string(Program.processId()) + ".sock";
    // Its instance listener reads a request only in a message loop, and closes the connection of
    // an empty one without doing anything.
    ASSERT_TRUE(
        WaitForInstanceLoop(Socket, "", 30s, [&] { return Program.state() == QProcess::Running; }));
    ::kill(static_cast<pid_t>(Program.processId()), SIGTERM);
    if (!Program.waitForFinished(20000)) {
      Program.kill();
      Program.waitForFinished();
      FAIL() << "the program ran on after the box";
    }
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program.exitCode(), 0);

    // Saved once, at the end: the project the lists held and the settings.
    EXPECT_EQ(ConfigWrites.Count("korvane.ini"), 1);
    EXPECT_EQ(PresetWrites.Count("[default].kvp"), 1);
    EXPECT_EQ(ReadFile(Broken), BrokenText);
    TIniFile Saved;
    Saved.LoadFromFile(DefaultPreset());
    EXPECT_EQ(Saved.ReadString("Event1", "Config", ""), Items.CountdownConfig(3600));
    TIniFile Settings;
    Settings.LoadFromFile(SettingsFile());
    EXPECT_EQ(Settings.ReadString("Positions", "MainPosX", ""), "100");
    EXPECT_EQ(Settings.ReadString("Positions", "MainHeight", ""), "400");
    EXPECT_FALSE(Locked());
    fs::remove(Broken);
  }
}

// An action type that always fails, as no real type does on purpose.
class TFailingAction : public TKvActionObject {
 public:
  TFailingAction(const TKvContext& Context, bool CanRunDirectly, int& Runs)
      : TKvActionObject(Context, "Failing", CanRunDirectly ? "Failing" : "Held", CanRunDirectly),
        Runs(Runs) {}
  std::unique_ptr<TKvActionObject> Create() const override {
    return std::make_unique<TFailingAction>(Context, CanRunDirectly, Runs);
  }
  void Execute(TKvActionResult&) override {
    ++Runs;
    throw Exception("Device is not ready");
  }
  int& Runs;
};

TEST(EarlyCommandLine, AFailingActionIsReportedAndEndsWithCodeOne) {
  TFakeContext Fake;
  TKvContext Context{Fake.Context, nullptr, nullptr};
  int Runs = 0;
  TKvActions Types;
  Types.push_back(std::make_unique<TFailingAction>(Context, true, Runs));
  Types.push_back(std::make_unique<TFailingAction>(Context, false, Runs));

  const struct {
    std::vector<std::string> Args;
    std::optional<int> Code;
    int Runs;
    std::vector<std::string> Reports;
  } Cases[] = {
      {{"korvane", "/action", "Failing"}, 1, 1, {"Device is not ready"}},
      // A type that may not run directly is not even created.
      {{"korvane", "/action", "Held"}, 0, 0, {}},
      // The late switch and no switch leave it to the normal start.
      {{"korvane", "/preset", "Failing"}, std::nullopt, 0, {}},
      {{"korvane"}, std::nullopt, 0, {}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Args.back());
    Runs = 0;
    TRecordingReporter Reporter;
    EXPECT_EQ(ProcessEarlyCommandLine(TCommandLine(Case.Args), Types, Reporter), Case.Code);
    EXPECT_EQ(Runs, Case.Runs);
    EXPECT_EQ(Reporter.Reports, Case.Reports);
  }
}

// In this process: a main window on the fake loop, its "[default]" project a countdown and a
// lock, with "/preset" given.
struct LateCommandLineTest : ::testing::Test {
  void SetUp() override {
    ResetSettingsToDefaults();
    SetProgramFileName("/nonexistent/korvane");
    Items.WriteLockProject((Config.Path / "Presets/[default].kvp").string(), 1);
  }
  void TearDown() override {
    Globals.reset();
    ResetSettingsToDefaults();
  }
  TForm_Main& Start() {
    TKorvaneGlobalsOptions Options;
    Options.Loop = &Loop;
    Options.Clock = &Loop;
    Options.TrayBackend = std::make_unique<TNullTray>();
    Options.RegisterEditors = false;
    Globals = std::make_unique<TKorvaneGlobals>(Reporter, std::move(Options));
    Globals->Form_Main = std::make_unique<TForm_Main>(*Globals);
    TForm_Main& Form = *Globals->Form_Main;
    TForm_Main::TTestAccess{Form}.PlannerMessageBox() =
        [this](TKvMessageKind, const std::string& Text) { Reporter.Report(Text); };
    Form.Initialize();
    return Form;
  }

  // The error box, with what happens while it is open.
  struct TBoxReporter : TRecordingReporter {
    void Report(const std::string& Text) override {
      TRecordingReporter::Report(Text);
      if (DuringBox)
        DuringBox();
    }
    std::function<void()> DuringBox;
  };

  // The instance socket lives in Runtime: its path must stay short.
  TTempDir Config, Runtime{"/tmp"};
  TEnvScope ConfigEnv{"KORVANE_CONFIG_DIR", Config.Path};
  TEnvScope RuntimeEnv{"XDG_RUNTIME_DIR", Runtime.Path};
  TItems Items;
  TBoxReporter Reporter;
  TFakeMessageLoop Loop{&Reporter};
  std::unique_ptr<TKorvaneGlobals> Globals;
};

TEST_F(LateCommandLineTest, APresetThatCannotBeReadIsReportedAndStartsNothing) {
  const struct {
    const char* Operand;
    const char* File;  // none: no such preset
    TKvPlannerState State;
    std::vector<std::string> Reports;
  } Cases[] = {
      {"Broken", "[General]\r\nLogic=7\r\n", psStopped, {"Unknown logic selected: 7"}},
      {"Missing", nullptr, psMonitoring, {}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Operand);
    if (Case.File != nullptr)
      std::ofstream(Config.Path.string() + "/Presets/" + Case.Operand + ".kvp") << Case.File;
    TForm_Main& Form = Start();
    ASSERT_FALSE(Form.ExitRequested());
    ProcessLateCommandLine(TCommandLine({"korvane", "/preset", Case.Operand}), Form);
    // The start request is posted: nothing starts before the loop runs.
    EXPECT_EQ(Globals->Planner->State(), psStopped);
    Loop.runUntilIdle();
    EXPECT_EQ(Globals->Planner->State(), Case.State);
    EXPECT_EQ(Reporter.Reports, Case.Reports);
    // The "[default]" project stays in the lists either way.
    EXPECT_EQ(Child<QTreeWidget>(Form, "LV_Events")->topLevelItemCount(), 1);
    EXPECT_EQ(Child<QTreeWidget>(Form, "LV_Actions")->topLevelItemCount(), 1);
    Globals.reset();
    Reporter.Reports.clear();
  }
}

TEST_F(LateCommandLineTest, AWayOutDuringItsErrorBoxEndsTheProgramThereAndSavesAtTheRealEnd) {
  const std::string Settings = (Config.Path / "korvane.ini").string();
  for (const auto& Preset : UnreadablePresets) {
    SCOPED_TRACE(Preset.Name);
    std::ofstream(Config.Path.string() + "/Presets/" + Preset.Name + ".kvp") << Preset.Text;
    TForm_Main& Form = Start();
    Form.BeginLateStart();
    // Two signals while the box is open: the box's loop ends, nothing is saved yet.
    Reporter.DuringBox = [&] {
      Form.TerminationRequested();
      Form.TerminationRequested();
    };
    ProcessLateCommandLine(TCommandLine({"korvane", "/preset", Preset.Name}), Form);
    Reporter.DuringBox = nullptr;
    EXPECT_TRUE(Form.ExitRequested());
    EXPECT_TRUE(Globals->Planner->IsAborted());
    // Not saved, and not marked saved either: the real end below saves.
    EXPECT_FALSE(fs::exists(Settings));
    Form.ShowMainForm();
    EXPECT_FALSE(Form.isVisible());

    // What still changes before the end is in what the end saves.
    Form.move(150, 160);
    Globals.reset();
    TIniFile Ini;
    Ini.LoadFromFile(Settings);
    EXPECT_EQ(Ini.ReadString("Positions", "MainPosX", ""), "150");
    EXPECT_EQ(Ini.ReadString("Positions", "MainPosY", ""), "160");
    TIniFile Saved;
    Saved.LoadFromFile((Config.Path / "Presets/[default].kvp").string());
    EXPECT_EQ(Saved.ReadString("Event1", "Config", ""), Items.CountdownConfig(1));
    EXPECT_EQ(Reporter.Reports.size(), 1u);
    Reporter.Reports.clear();
    fs::remove(Settings);
    ResetSettingsToDefaults();
    // The way out told the application's loops to end; one loop run clears that for the next.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs the program outside the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Before the first bus connection of the process: it must reach the private bus only.
  bool Listing = false;
  for (int I = 1; I < argc; ++I)
    Listing = Listing || std::string(argv[I]) == "--gtest_list_tests";
  if (!Listing)
    TDBusRig::Shared();
  QApplication App(argc, argv);
  QApplication::setApplicationName("Korvane");
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
