// The main window's start-up, window state and ways out: in this process on the fake loop, and
// the program itself as a child process (termination signals, a second instance).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "desktop/KorvaneApp.h"
#include "desktop/MyConfig.h"
#include "desktop/MyModulesWidgets.h"
#include "desktop/mainwindow/MainForm.h"
#include "desktop/mainwindow/MyTrayIcon.h"
#include "kit/DBusRig.h"
#include "kit/FakeItems.h"
#include "kit/FakeMessageLoop.h"
#include "kit/Files.h"
#include "kit/InstanceLoop.h"
#include "kit/MainFormAccess.h"
#include "kit/NullTray.h"
#include "kit/RecordingReporter.h"
#include "kit/TempEnv.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "platform/SingleInstance.h"
#include "system/MyModulesNet.h"
#include "system/MyWindowMessages.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The defaulted comparison and the stream operator below let EXPECT_EQ compare a whole geometry at
// once and print both sides of a mismatch in readable form.
struct TGeometry {
  int X, Y, W, H;
  bool operator==(const TGeometry&) const = default;
};

// Prints the position, then the size: {100, 120, 500, 400} becomes "100,120 500x400".
std::ostream& operator<<(std::ostream& Out, const TGeometry& G) {
  return Out << G.X << "," << G.Y << " " << G.W << "x" << G.H;
}

// In Qt, x() and y() of a window include its frame while width() and height() do not, so the
// position is that of the frame and the size that of the inside.
TGeometry GeometryOf(const QWidget& W) {
  return {W.x(), W.y(), W.width(), W.height()};
}

// A main window on the fake loop with settings, presets and run-time files in folders of its
// own; its tray goes nowhere.
struct MainFormTest : ::testing::Test {
  // The settings are globals shared by the whole process, so each test begins by putting them
  // back. The fixture's members exist by now, which means both environment variables already point
  // at this test's own folders.
  void SetUp() override {
    ResetSettingsToDefaults();
    SetProgramFileName("/nonexistent/korvane");
  }
  // The window and its globals go first, while the loop, the reporter and the temporary folders
  // they use are still alive; the settings are reset once nobody uses them.
  void TearDown() override {
    Globals.reset();
    ResetSettingsToDefaults();
  }

  std::string SettingsFile() const { return (Config.Path / "korvane.ini").string(); }
  void WriteSettings(const std::string& Text) const { WriteFile(SettingsFile(), Text); }
  // Reads the file afresh on each call, so it shows what is on disk and not what the program holds
  // in memory. The default "<missing>" tells an absent key from one stored with an empty value.
  std::string Saved(const char* Section, const char* Key) const {
    TIniFile Ini;
    Ini.LoadFromFile(SettingsFile());
    return Ini.ReadString(Section, Key, "<missing>");
  }

  // Builds the globals and the window but does not run Initialize, so a caller can still install
  // hooks or measure the untouched design size. The control pointers it fills belong to this
  // window: after Globals.reset() they dangle until the next Make.
  TForm_Main& Make() {
    TKorvaneGlobalsOptions Options;
    Options.Loop = &Loop;
    // The fake loop is the clock too, so Loop.advance() moves the program's time without any real
    // waiting.
    Options.Clock = &Loop;
    auto Backend = std::make_unique<TNullTray>();
    // The raw pointer must be taken before the move, which leaves Backend empty. The test only
    // borrows the tray through it.
    Tray = Backend.get();
    Options.TrayBackend = std::move(Backend);
    Options.RegisterEditors = false;
    // The assignment builds the new object before it deletes an old one. Tests that start several
    // windows in a row therefore call Globals.reset() first, so that two sets never live side by
    // side.
    Globals = std::make_unique<TKorvaneGlobals>(Reporter, std::move(Options));
    Globals->Form_Main = std::make_unique<TForm_Main>(*Globals);
    TForm_Main& Form = *Globals->Form_Main;
    CB_Logic = Child<QComboBox>(Form, "CB_Logic");
    LV_Events = Child<QTreeWidget>(Form, "LV_Events");
    LV_Actions = Child<QTreeWidget>(Form, "LV_Actions");
    Panel_ActionsCtrls = Child<QWidget>(Form, "Panel_ActionsCtrls");
    Panel_AddEvent = Child<QLabel>(Form, "Panel_AddEvent");
    Panel_AddAction = Child<QLabel>(Form, "Panel_AddAction");
    Timer_Status = Child<QTimer>(Form, "Timer_Status");
    return Form;
  }
  // The settings file has to be written before the window reads it, and the hooks must be in place
  // before Initialize, which may already ask for the password. With empty Settings no file is
  // created, so the start finds what a first start would.
  TForm_Main& Start(const std::string& Settings = "") {
    if (!Settings.empty())
      WriteSettings(Settings);
    TForm_Main& Form = Make();
    // Counts the prompt before anything else, so one whose OnPrompt throws is counted too. Answer
    // is read after OnPrompt has run, and Password is left untouched on a cancel.
    Form.AskPasswordPrompt = [this](std::string& Password) {
      ++Prompts;
      if (OnPrompt)
        OnPrompt();
      if (!Answer)
        return false;
      Password = *Answer;
      return true;
    };
    // Planner messages are collected here instead of opening a box, which would wait for a user.
    Access().PlannerMessageBox() = [this](TKvMessageKind, const std::string& Text) {
      PlannerBoxes.push_back(Text);
    };
    Form.Initialize();
    return Form;
  }
  TForm_Main& Form() { return *Globals->Form_Main; }
  TForm_Main::TTestAccess Access() { return {Form()}; }
  // The menu items a user would choose.
  void Choose(const char* Item) { Child<QAction>(Form(), Item)->trigger(); }
  // The way out of File Exit.
  void Exit() { Choose("MI_Exit"); }
  // The tray menu's Restore/Hide.
  void RestoreHide() { Choose("MenuItem_RestoreHide"); }
  // The planner's aborted state serves as the sign that the program is on its way out; merely
  // hiding the window, or saving for the session manager, leaves it false.
  bool Closing() const { return Globals->Planner->IsAborted(); }

  // The instance socket lives in Runtime: its path must stay short.
  TTempDir Config, Runtime{"/tmp"};
  // Declaration order matters from here on: the variables are set after the folders exist, and as
  // members are destroyed in reverse, Globals goes before the loop, the reporter, the variables
  // and the folders.
  TEnvScope ConfigEnv{"KORVANE_CONFIG_DIR", Config.Path};
  TEnvScope RuntimeEnv{"XDG_RUNTIME_DIR", Runtime.Path};
  TRecordingReporter Reporter;
  TFakeMessageLoop Loop{&Reporter};
  std::unique_ptr<TKorvaneGlobals> Globals;
  TNullTray* Tray = nullptr;
  // The protection prompt: none cancels, else OK with this text.
  std::optional<std::string> Answer;
  // Runs while the prompt counts as open, so a test can act in the middle of a check: ask a second
  // time, throw, or leave the program.
  std::function<void()> OnPrompt;
  int Prompts = 0;
  std::vector<std::string> PlannerBoxes;
  // The window's controls, found by their names.
  QComboBox* CB_Logic = nullptr;
  QTreeWidget* LV_Events = nullptr;
  QTreeWidget* LV_Actions = nullptr;
  QWidget* Panel_ActionsCtrls = nullptr;
  QLabel* Panel_AddEvent = nullptr;
  QLabel* Panel_AddAction = nullptr;
  QTimer* Timer_Status = nullptr;
};

TEST_F(MainFormTest, AFirstStartOpensCentredAtTheDesignSizeWithTheDesignState) {
  TForm_Main& W = Start();
  ASSERT_FALSE(W.ExitRequested());
  EXPECT_EQ(Reporter.Reports, std::vector<std::string>{});
  W.ShowMainForm();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));

  EXPECT_EQ(W.centralWidget()->size(), QSize(409, 311));
  // At the first start the window stands at its minimum, so the design size is also the smallest
  // size a user can give it.
  EXPECT_EQ(W.minimumSize(), W.size());
  const QRect Screen = QGuiApplication::primaryScreen()->geometry();
  // Centring uses the full geometry of the primary screen, not the part left free by panels, and
  // drops the odd pixel.
  EXPECT_EQ(W.pos(), QPoint((Screen.width() - W.width()) / 2, (Screen.height() - W.height()) / 2));
  EXPECT_FALSE(W.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

  ASSERT_EQ(CB_Logic->count(), 4);
  const char* Names[] = {"ALL", "AND", "OR", "1BY1"};
  for (int I = 0; I < 4; ++I) {
    EXPECT_EQ(CB_Logic->itemText(I), Names[I]);
    EXPECT_EQ(CB_Logic->itemData(I).toInt(), I);
  }
  EXPECT_EQ(CB_Logic->currentIndex(), 0);
  // Larger list fonts are the default: with no settings file the lists are two points above the
  // window's font.
  EXPECT_EQ(LV_Events->font().pointSizeF(), W.font().pointSizeF() + 2);
  EXPECT_EQ(LV_Actions->font().pointSizeF(), W.font().pointSizeF() + 2);
  // The status timer is set up but not running, as the planner is still stopped.
  EXPECT_FALSE(Timer_Status->isActive());
  EXPECT_EQ(Timer_Status->interval(), 1000);
  EXPECT_TRUE(Globals->TrayIcon->Initialized());
  EXPECT_EQ(Tray->Adds, 1);
  EXPECT_EQ(Globals->Planner->State(), psStopped);
  // Starting writes nothing; the settings file first appears with a save.
  EXPECT_FALSE(fs::exists(SettingsFile()));
}

TEST_F(MainFormTest, AStoredPositionIsRestoredOnlyWhenBothCoordinatesArePositive) {
  // Design geometry for comparison.
  const TGeometry Design = [&] {
    // Make without Initialize leaves the window at its design size. Globals is released inside the
    // lambda, so the first case starts with no other window alive.
    TForm_Main& W = Make();
    const TGeometry G{0, 0, W.width(), W.height()};
    Globals.reset();
    return G;
  }();
  const QRect Screen = QGuiApplication::primaryScreen()->geometry();
  // A rejected position takes the stored size with it: {0, 120, 500, 400} opens centred at the
  // design size, not at 500x400. With a good position each dimension is judged by itself, so 600x0
  // keeps the width 600 and takes only the height from the design.
  const TGeometry Centred{(Screen.width() - Design.W) / 2, (Screen.height() - Design.H) / 2,
                          Design.W, Design.H};
  const struct {
    int X, Y, W, H;
    TGeometry Expected;
  } Cases[] = {
      {100, 120, 500, 400, {100, 120, 500, 400}},
      {0, 120, 500, 400, Centred},
      {100, 0, 500, 400, Centred},
      {-1, -1, 500, 400, Centred},
      {-8, -8, 1600, 1200, Centred},  // left maximised on Windows
      {100, 120, -1, -1, {100, 120, Design.W, Design.H}},
      {100, 120, 600, 0, {100, 120, 600, Design.H}},
      {100, 120, 200, 100, {100, 120, Design.W, Design.H}},  // never below the design size
      {5000, 4000, 500, 400, {5000, 4000, 500, 400}},        // used whatever the screens
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(::testing::Message() << Case.X << "," << Case.Y << " " << Case.W << "x" << Case.H);
    std::ostringstream Settings;
    Settings << "[Positions]\nMainPosX=" << Case.X << "\nMainPosY=" << Case.Y
             << "\nMainWidth=" << Case.W << "\nMainHeight=" << Case.H << "\n";
    // The window is not shown here: Initialize alone has already applied the position and the
    // size.
    EXPECT_EQ(GeometryOf(Start(Settings.str())), Case.Expected);
    // The file is removed last, after the window is gone, so nothing of this case can be left for
    // the next one to read.
    Globals.reset();
    ResetSettingsToDefaults();
    fs::remove(SettingsFile());
  }
}

TEST_F(MainFormTest, ColumnWidthsTakeTheReadableNumbersInOrder) {
  // "x" is not a number and is skipped without holding a place, so 120 moves up to column 1 and
  // column 2 gets nothing. The actions list has two columns, so its surplus 3 and 4 are ignored.
  Start("[Positions]\nEventsListColumnWidths=80|x|120|\nActionsListColumnWidths=1|2|3|4|\n");
  EXPECT_EQ(LV_Events->columnWidth(0), 80);
  EXPECT_EQ(LV_Events->columnWidth(1), 120);
  // No number left for it: the design width at the list's font, the least the stretch keeps.
  EXPECT_EQ(ListColumnWidth(*LV_Events, 2), DesignPixels(*LV_Events, 100));
  EXPECT_GE(LV_Events->columnWidth(2), DesignPixels(*LV_Events, 100));
  EXPECT_EQ(LV_Actions->columnWidth(0), 1);
  // The last column is stretched to fill the list, so its columnWidth() may be larger than the
  // stored number; hence the helper instead of a direct comparison.
  EXPECT_EQ(ListColumnWidth(*LV_Actions, 1), 2);
}

TEST_F(MainFormTest, DesignColumnWidthsGrowWithTheListFontAndTheLastColumnStretches) {
  TForm_Main& W = Start("[General]\nIncreaseTablesFontSize=0\n");
  W.ShowMainForm();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
  const int Height = QFontMetrics(LV_Events->font()).height();
  // Scales the design width by the font height over 13, rounded to the nearest pixel, and never
  // below the design: a height of 16 gives (1600 + 6) / 13 = 123, while a height of 10 gives 77
  // and so stays at 100.
  EXPECT_EQ(LV_Events->columnWidth(0), std::max(100, (100 * Height + 6) / 13));
  EXPECT_EQ(LV_Events->columnWidth(1), std::max(150, (150 * Height + 6) / 13));
  EXPECT_EQ(LV_Actions->columnWidth(0), std::max(100, (100 * Height + 6) / 13));
  for (const QTreeWidget* List : {LV_Events, LV_Actions}) {
    int Sum = 0;
    for (int I = 0; I < List->columnCount(); ++I)
      Sum += List->columnWidth(I);
    // Once the window is laid out, the columns fill the viewport exactly, with neither a gap nor a
    // horizontal scroll bar.
    EXPECT_EQ(Sum, List->viewport()->width()) << List->objectName().toStdString();
  }
}

TEST_F(MainFormTest, TheStateIsSavedOnceWithGeometryAndColumns) {
  TForm_Main& W = Start(
      "[Positions]\nMainPosX=100\nMainPosY=120\nMainWidth=500\n"
      "MainHeight=400\n\n[Extra]\nKeep=1\n");
  // One column is changed as a user would drag it, to tell a width read from the list from one
  // copied from the settings or the design.
  LV_Events->setColumnWidth(1, 170);
  Access().SaveState();
  EXPECT_EQ(Saved("Positions", "MainPosX"), "100");
  EXPECT_EQ(Saved("Positions", "MainPosY"), "120");
  EXPECT_EQ(Saved("Positions", "MainWidth"), "500");
  EXPECT_EQ(Saved("Positions", "MainHeight"), "400");
  const std::string Design = std::to_string(DesignPixels(*LV_Events, 100));
  // The last column is saved with its design width and not its stretched one; otherwise the
  // stretch of one session would become the least width of the next.
  EXPECT_EQ(Saved("Positions", "EventsListColumnWidths"), Design + "|170|" + Design + "|");
  EXPECT_EQ(Saved("Positions", "ActionsListColumnWidths"),
            Design + "|" + std::to_string(DesignPixels(*LV_Actions, 250)) + "|");
  // A section the program does not know survives, so saving updates the existing file and does not
  // replace it with the program's own keys.
  EXPECT_EQ(Saved("Extra", "Keep"), "1");
  struct stat St {};
  ASSERT_EQ(::stat(SettingsFile().c_str(), &St), 0);
  // The mask strips the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(St.st_mode & 0777, 0600u);

  // Nothing later writes again: not another save, not the way out, not the window going.
  const std::string First = ReadFile(SettingsFile());
  // Moved so that any further write would differ from First in MainPosX and MainPosY.
  W.move(300, 300);
  Access().SaveState();
  Exit();
  Globals.reset();
  EXPECT_EQ(ReadFile(SettingsFile()), First);
}

// For each case the window starts, is asked to show, and is then checked once more. Initialize
// decides whether to hide and whether to ask, and ShowMainForm acts on that decision.
TEST_F(MainFormTest, VisibilityAtStartFollowsTheSettingsAndTheProtection) {
  const std::string Digest = MD5Hex("secret");
  const struct {
    const char* Name;
    std::string Settings;
    std::optional<std::string> Answer;
    bool Shown;
    int Prompts;
  } Cases[] = {
      {"plain", "", std::nullopt, true, 0},
      {"hidden at launch", "[General]\nMinimizeOnProgramLaunch=1\n", "", false, 0},
      {"hides at start only", "[General]\nMinimizeOnEventsStart=1\n", "", true, 0},
      {"started and hidden", "[General]\nMinimizeOnEventsStart=1\nStartEventsOnProgramLaunch=1\n",
       "", false, 0},
      {"right password", "[Protection]\nEnabled=1\nPassword=" + Digest + "\n", "secret", true, 1},
      {"wrong password", "[Protection]\nEnabled=1\nPassword=" + Digest + "\n", "Secret", false, 1},
      {"cancelled", "[Protection]\nEnabled=1\nPassword=" + Digest + "\n", std::nullopt, false, 1},
      {"another password", "[Protection]\nEnabled=1\nPassword=" + MD5Hex("x") + "\n", "x", true, 1},
      {"empty password, empty text", "[Protection]\nEnabled=1\n", "", true, 1},
      {"empty password, a text", "[Protection]\nEnabled=1\n", "x", false, 1},
      {"hidden at launch asks nothing",
       "[General]\nMinimizeOnProgramLaunch=1\n[Protection]\n"
       "Enabled=1\n",
       "", false, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Answer = Case.Answer;
    Prompts = 0;
    TForm_Main& W = Start(Case.Settings);
    W.ShowMainForm();
    EXPECT_EQ(W.isVisible(), Case.Shown);
    EXPECT_EQ(Prompts, Case.Prompts);
    // No prompt is left open: a check now asks again when the window is protected.
    Access().CheckProtection();
    // The comparison adds 1 for a protected window and 0 otherwise: "right password" ends at 1 + 1
    // = 2 prompts, "hidden at launch asks nothing" at 0 + 1, "plain" at 0.
    EXPECT_EQ(Prompts, Case.Prompts + (Case.Settings.find("Enabled=1") != std::string::npos));
    Globals.reset();
    ResetSettingsToDefaults();
    fs::remove(SettingsFile());
  }
  // The stored digest is compared exactly, case included.
  std::string Lower = Digest;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char may have.
  for (char& C : Lower)
    C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  Answer = "secret";
  Start("[Protection]\nEnabled=1\nPassword=" + Lower + "\n");
  // The password itself is right here; it is refused only because the stored digest is in lower
  // case, while MD5Hex writes capitals.
  EXPECT_FALSE(Access().CheckProtection());
}

TEST_F(MainFormTest, AnOpenPromptRefusesASecondCheckAndAFailingPromptIsCleanedUp) {
  // Hiding at launch keeps the start from asking, so Prompts is still 0 when the first check below
  // begins.
  Start("[General]\nMinimizeOnProgramLaunch=1\n[Protection]\nEnabled=1\n");
  Answer = "";
  std::optional<bool> Inner;
  // The inner check must return at once. If it opened a prompt of its own, this hook would run
  // again inside it, without end.
  OnPrompt = [&] { Inner = Access().CheckProtection(); };
  EXPECT_TRUE(Access().CheckProtection());
  // Inner is optional so that a hook that did not run, which leaves it empty, cannot pass for a
  // refused check.
  EXPECT_EQ(Inner, false);
  EXPECT_EQ(Prompts, 1);

  OnPrompt = [] { throw Exception("prompt failed"); };
  EXPECT_THROW(Access().CheckProtection(), Exception);
  // The failed prompt is closed: the next check asks again.
  OnPrompt = nullptr;
  EXPECT_TRUE(Access().CheckProtection());
  // One answered prompt, one that threw and one after it; the refused inner check opened none.
  EXPECT_EQ(Prompts, 3);
}

TEST_F(MainFormTest, AFailingStartupStepIsReportedAndEndsTheSequenceThere) {
  // An empty answer would match the empty password, so the exception alone is what stops the
  // sequence.
  Answer = "";
  OnPrompt = [] { throw Exception("no prompt available"); };
  TForm_Main& W = Start("[General]\nAlwaysOnTop=1\n[Protection]\nEnabled=1\n");
  EXPECT_EQ(Reporter.Reports, std::vector<std::string>{"no prompt available"});
  // A failed step is not a request to exit: the window stays hidden but the program keeps running.
  EXPECT_FALSE(W.ExitRequested());
  W.ShowMainForm();
  EXPECT_FALSE(W.isVisible());
  // The steps after the protection check did not run.
  EXPECT_FALSE(W.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // The logic names are filled in by a later step, so an empty box shows how far the start got.
  EXPECT_EQ(CB_Logic->count(), 0);
  EXPECT_FALSE(Globals->TrayIcon->Initialized());
  // The window runs on and saves at the end as always.
  Exit();
  EXPECT_TRUE(fs::exists(SettingsFile()));
}

TEST_F(MainFormTest, AnUnreadableDefaultPresetIsReportedAndKeptOutOfReachOfTheSave) {
  fs::create_directories(Config.Path / "Presets");
  const std::string Preset = (Config.Path / "Presets/[default].kvp").string();
  // The logic box knows the values 0 to 3, so 7 makes the preset unreadable although the file
  // itself is well formed.
  std::ofstream(Preset) << "[General]\r\nLogic=7\r\n\r\n";
  const std::string Unread = ReadFile(Preset);
  Start("[General]\nStartEventsOnProgramLaunch=1\n");
  EXPECT_EQ(Reporter.Reports, std::vector<std::string>{"Unknown logic selected: 7"});
  // The sequence ended there: no start at launch, so no warning about an empty project.
  EXPECT_EQ(Globals->Planner->State(), psStopped);
  EXPECT_EQ(PlannerBoxes, std::vector<std::string>{});
  Exit();
  // The save on exit writes a new default preset, so the file that could not be read is first kept
  // as .bak, byte for byte.
  EXPECT_EQ(ReadFile(Preset + ".bak"), Unread);
  EXPECT_TRUE(fs::exists(Preset));
  // The settings had been read before the preset failed, so the save writes the user's value back
  // and not a default.
  EXPECT_EQ(Saved("General", "StartEventsOnProgramLaunch"), "1");
}

TEST_F(MainFormTest, StayOnTopFollowsTheSetting) {
  for (const bool OnTop : {false, true}) {
    SCOPED_TRACE(OnTop);
    TForm_Main& W = Start(OnTop ? "[General]\nAlwaysOnTop=1\n" : "[General]\nAlwaysOnTop=0\n");
    EXPECT_EQ(W.windowFlags().testFlag(Qt::WindowStaysOnTopHint), OnTop);
    Globals.reset();
    ResetSettingsToDefaults();
  }
}

TEST_F(MainFormTest, ListFontsAreTheWindowsFontOrTwoPointsLarger) {
  TForm_Main& W = Start("[General]\nIncreaseTablesFontSize=0\n");
  EXPECT_EQ(LV_Events->font(), W.font());
  W.ApplyTablesFontSize(true);
  EXPECT_EQ(LV_Actions->font().pointSizeF(), W.font().pointSizeF() + 2);
  // The size is worked out from the window's font each time and not from the list's current one,
  // so switching on and off does not add up.
  W.ApplyTablesFontSize(false);
  EXPECT_EQ(LV_Actions->font().pointSizeF(), W.font().pointSizeF());

  // A font given in pixels is measured in points first.
  QFont Pixels = W.font();
  Pixels.setPixelSize(16);
  W.setFont(Pixels);
  W.ApplyTablesFontSize(true);
  // Qt reports -1 as the point size of a font set in pixels, so the size has to come from the
  // screen's resolution: at 96 dpi, 16 pixels are 16 * 72 / 96 = 12 points, and the list gets 14.
  // The tolerance absorbs rounding.
  EXPECT_NEAR(LV_Events->font().pointSizeF(), 16 * 72.0 / W.logicalDpiY() + 2, 0.01);
}

// The expected position is the window's corner plus half the difference in size, with negative
// results raised to 0. For the third case x = 100 + (400 - 1000) / 2 = -200, so 0, and y = 100 +
// (300 - 200) / 2 = 150.
TEST_F(MainFormTest, DialogsAreCentredOverTheWindowAndKeptOffTheTopAndLeftEdges) {
  TForm_Main& W = Start();
  // The minimum is the design size, which is larger than the 400x300 used below; without lifting
  // it the resize would not take effect.
  W.setMinimumSize(0, 0);
  const struct {
    TGeometry Main;
    QSize Dialog;
    QPoint Expected;
  } Cases[] = {
      {{100, 100, 400, 300}, {200, 100}, {200, 200}},
      {{100, 100, 401, 301}, {201, 101}, {200, 200}},  // halves truncated
      {{100, 100, 400, 300}, {1000, 200}, {0, 150}},
      {{100, 100, 400, 300}, {200, 1000}, {200, 0}},
      {{-300, -300, 400, 300}, {100, 100}, {0, 0}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(::testing::Message()
                 << Case.Main << " " << Case.Dialog.width() << "x" << Case.Dialog.height());
    W.move(Case.Main.X, Case.Main.Y);
    W.resize(Case.Main.W, Case.Main.H);
    QDialog Dialog;
    Dialog.resize(Case.Dialog);
    W.CenterForm(Dialog);
    EXPECT_EQ(Dialog.pos(), Case.Expected);
  }
}

TEST_F(MainFormTest, TheListsShareTheHeightAndTheHintPanelsSitInsideThem) {
  TForm_Main& W = Start();
  W.ShowMainForm();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
  for (const QSize Size : {W.size(), QSize(600, 517)}) {
    SCOPED_TRACE(Size.height());
    W.resize(Size);
    // The lists are placed in response to the resize, so pending events must be handled before
    // anything is measured.
    QCoreApplication::processEvents();
    const int Bottom = LV_Actions->y() + LV_Actions->height();
    // What remains between the top of the events list and the bottom of the actions list, less the
    // button panel and a gap of 10, is split in two. The panel touches the actions list, so the
    // gap, with an odd pixel if there is one, lies under the events list.
    const int Height = (Bottom - LV_Events->y() - Panel_ActionsCtrls->height() - 10) / 2;
    EXPECT_EQ(LV_Events->height(), Height);
    EXPECT_EQ(LV_Actions->height(), Height);
    EXPECT_EQ(Panel_ActionsCtrls->y() + Panel_ActionsCtrls->height(), LV_Actions->y());
    EXPECT_EQ(LV_Events->width(), W.centralWidget()->width() - 8);
    for (auto [List, Panel] :
         {std::pair{LV_Events, Panel_AddEvent}, std::pair{LV_Actions, Panel_AddAction}}) {
      const QWidget* Client = List->viewport();
      EXPECT_EQ(Panel->parentWidget(), Client);
      // The panel is a child of the viewport, so its coordinates start at 0 there. It sits 10
      // pixels below the middle: in a viewport 100 high, a panel 20 high starts at 40 + 10 = 50.
      EXPECT_EQ(Panel->geometry(), QRect(0, (Client->height() - Panel->height()) / 2 + 10,
                                         Client->width(), Panel->height()));
    }
  }
  // A row in the events list hides its panel only.
  TKvEvents Events;
  Events.push_back(FindEventType(Globals->EventTypes, "Countdown")->Create());
  W.SetEvents(Events);
  EXPECT_TRUE(Panel_AddEvent->isHidden());
  EXPECT_FALSE(Panel_AddAction->isHidden());
}

TEST_F(MainFormTest, MinimisingAndTheCloseButtonHideOrEndAsTheSettingsSay) {
  TForm_Main& W = Start();
  W.ShowMainForm();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
  W.showMinimized();
  // The window turns minimising into hiding in answer to a state change that may arrive later,
  // hence the wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !W.isVisible(); }, 5000));
  // The minimised state must be cleared as well, or Restore would bring back a window that is
  // still minimised.
  EXPECT_FALSE(W.isMinimized());
  RestoreHide();
  EXPECT_TRUE(W.isVisible());

  // The setting is changed directly in memory, with no file behind it; the save at the end of this
  // test proves that the value in memory is what gets written.
  MinimizeOnCloseClick = true;
  // The result says whether the close may go ahead: false means the window was hidden instead,
  // with nothing ended and nothing saved.
  EXPECT_FALSE(Access().UserCloseRequest());
  EXPECT_FALSE(W.isVisible());
  EXPECT_FALSE(Closing());
  EXPECT_FALSE(fs::exists(SettingsFile()));
  RestoreHide();
  EXPECT_TRUE(W.isVisible());
  RestoreHide();
  EXPECT_FALSE(W.isVisible());

  // A close asked for by the program ends it whatever the setting.
  W.close();
  EXPECT_TRUE(Closing());
  EXPECT_EQ(Saved("General", "MinimizeOnCloseClick"), "1");
}

TEST_F(MainFormTest, TheCloseButtonEndsTheProgramWhenItMayNotHide) {
  TForm_Main& W = Start();
  W.ShowMainForm();
  EXPECT_TRUE(Access().UserCloseRequest());
  EXPECT_TRUE(Closing());
  EXPECT_EQ(Saved("General", "MinimizeOnCloseClick"), "0");
}

TEST_F(MainFormTest, TheWebsCloseRequestEndsTheProgramAndLatePostsAreDropped) {
  TForm_Main& W = Start();
  const HWND Handle = W.Handle();
  Loop.PostMessage(Handle, WM_CLOSE);
  Loop.runUntilIdle();
  EXPECT_TRUE(Closing());
  EXPECT_TRUE(fs::exists(SettingsFile()));
  // The handle was copied above because the window must not be used after this. The message posted
  // to it below has no receiver, and the loop has to drop it and come to rest.
  Globals->DestroyWindows();
  EXPECT_FALSE(Loop.HasWindow(Handle));
  Loop.PostMessage(Handle, WM_CLOSE);
  Loop.runUntilIdle();
}

TEST_F(MainFormTest, AShowRequestShowsTheWindowAfterTheProtection) {
  const struct {
    const char* Name;
    std::string Settings;
    std::optional<std::string> Answer;
    bool Shown;
  } Cases[] = {
      {"unprotected", "", std::nullopt, true},
      {"right password", "[Protection]\nEnabled=1\n", "", true},
      {"wrong password", "[Protection]\nEnabled=1\n", "x", false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Hiding at launch means the start asks nothing in any of the cases, so the prompts counted
    // later all belong to the show request.
    TForm_Main& W = Start("[General]\nMinimizeOnProgramLaunch=1\n" + Case.Settings);
    W.ShowMainForm();
    ASSERT_FALSE(W.isVisible());
    // Set only now, after the start, so that this case's answer and count apply to the show
    // request alone.
    Answer = Case.Answer;
    Prompts = 0;
    Access().AppMessage();
    EXPECT_EQ(W.isVisible(), Case.Shown);
    // A window already showing is only brought to the front: nothing is asked.
    const int Asked = Prompts;
    if (W.isVisible()) {
      Access().AppMessage();
      EXPECT_EQ(Prompts, Asked);
      EXPECT_TRUE(W.isVisible());
    }
    Globals.reset();
    ResetSettingsToDefaults();
    fs::remove(SettingsFile());
  }
}

TEST_F(MainFormTest, ASecondInstanceWithOneInstanceOnlyEndsWithoutWriting) {
  // This window stays alive to the end of the test and holds the instance marker throughout.
  TForm_Main& First = Start("[General]\nAppOnlyOneInstance=1\n");
  ASSERT_FALSE(First.ExitRequested());
  const std::string Before = ReadFile(SettingsFile());

  // Another main window (as another process would make) finds the marker taken.
  TRecordingReporter OtherReporter;
  TFakeMessageLoop OtherLoop{&OtherReporter};
  TKorvaneGlobalsOptions Options;
  Options.Loop = &OtherLoop;
  Options.Clock = &OtherLoop;
  Options.TrayBackend = std::make_unique<TNullTray>();
  Options.RegisterEditors = false;
  {
    // Lives in a block of its own so that its destruction comes before the file is compared; a
    // write on its way down would be caught too.
    TKorvaneGlobals Other(OtherReporter, std::move(Options));
    Other.Form_Main = std::make_unique<TForm_Main>(Other);
    Other.Form_Main->Initialize();
    EXPECT_TRUE(Other.Form_Main->ExitRequested());
    EXPECT_FALSE(Other.TrayIcon->Initialized());
    // Even a direct save must do nothing in a refused instance, since the settings belong to the
    // one already running.
    TForm_Main::TTestAccess{*Other.Form_Main}.SaveState();
  }
  EXPECT_EQ(ReadFile(SettingsFile()), Before);
  EXPECT_FALSE(fs::exists(Config.Path / "Presets"));
  EXPECT_EQ(OtherReporter.Reports, std::vector<std::string>{});
}

TEST_F(MainFormTest, AWayOutDuringStartUpEndsTheProgramThereWithoutSaving) {
  const struct {
    const char* Name;
    std::function<void(MainFormTest&)> WayOut;
  } Cases[] = {
      {"termination", [](MainFormTest& T) { T.Form().TerminationRequested(); }},
      // Chosen in the tray menu while a box of the start-up sequence is open.
      {"File Exit", [](MainFormTest& T) { T.Exit(); }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The empty answer matches the empty password, so the check itself would succeed; what ends
    // the sequence is the way out taken while the prompt was open.
    Answer = "";
    OnPrompt = [&] { Case.WayOut(*this); };
    TForm_Main& W = Start("[General]\nAlwaysOnTop=1\n[Protection]\nEnabled=1\n");
    EXPECT_TRUE(W.ExitRequested());
    EXPECT_TRUE(Globals->Planner->IsAborted());
    // The sequence ended there.
    EXPECT_FALSE(W.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(Globals->TrayIcon->Initialized());
    // This is still the text Start wrote, so the comparison shows that neither the explicit save
    // nor the window's end touched it.
    const std::string Before = ReadFile(SettingsFile());
    Access().SaveState();
    Globals.reset();
    EXPECT_EQ(ReadFile(SettingsFile()), Before);
    ResetSettingsToDefaults();
    fs::remove(SettingsFile());
  }
}

TEST_F(MainFormTest, TheSessionsEndSavesAndTheRealExitSavesAgain) {
  TForm_Main& W = Start();
  W.move(150, 160);
  // Saving for the session manager does not use up the single final save, because the session's
  // end may still be cancelled and the program run on.
  Access().SessionCommitData();
  EXPECT_EQ(Saved("Positions", "MainPosX"), "150");
  EXPECT_FALSE(Closing());

  // The session manager's end itself: the program's way out, saving the latest state.
  W.move(170, 180);
  QEvent Quit(QEvent::Quit);
  // sendEvent delivers the event at once, so the result can be checked without running a loop.
  QCoreApplication::sendEvent(qApp, &Quit);
  EXPECT_TRUE(Closing());
  EXPECT_EQ(Saved("Positions", "MainPosX"), "170");
  EXPECT_EQ(Reporter.Reports, std::vector<std::string>{});
  // That save was the last: nothing later writes again.
  const std::string Last = ReadFile(SettingsFile());
  W.move(190, 200);
  Access().SaveState();
  EXPECT_EQ(ReadFile(SettingsFile()), Last);
}

// Suspend and resume, with a project of one fake event and one fake action.
struct PowerTest : MainFormTest {
  void Begin(const std::string& Settings) {
    Start(Settings);
    TKvPlanner& Planner = *Globals->Planner;
    // The hook builds new items each time because the planner takes them over by move; a project
    // built once could not serve a second start. Clear removes what an earlier round left.
    Planner.OnPrepare = [this, &Planner] {
      Planner.Clear();
      Planner.SetLogic(lgAll);
      TKvEvents Events;
      auto Event = std::make_unique<TFakeEvent>(Globals->Context, World);
      Event->Name = "e";
      Events.push_back(std::move(Event));
      TKvActions Actions;
      auto Action = std::make_unique<TFakeAction>(Globals->Context, World);
      Action->Name = "a";
      Actions.push_back(std::move(Action));
      Planner.SetActions(std::move(Actions));
      Planner.SetEvents(std::move(Events));
    };
  }
  // As a member of the derived fixture, World is destroyed before Globals would be. TearDown has
  // released Globals by then, so no fake item outlives the world it refers to.
  TFakeWorld World;
};

TEST_F(PowerTest, MonitoringStopsForTheSleepAndStartsAgainAfterIt) {
  const struct {
    const char* Name;
    bool Setting;
    bool Monitoring;
    bool StoppedBySleep;
  } Cases[] = {
      {"on, monitoring", true, true, true},
      {"on, idle", true, false, false},
      {"off, monitoring", false, true, false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Begin(Case.Setting ? "[General]\nStopOnSuspendAndRestartOnWakeUp=1\n" : "");
    TKvPlanner& Planner = *Globals->Planner;
    if (Case.Monitoring)
      Planner.Start();
    World.Take();
    // True announces the sleep and false the wake-up.
    Access().PowerBroadcast(true);
    // "on, monitoring" is stopped by the sleep, "on, idle" was stopped already, and "off,
    // monitoring" goes on through the sleep.
    EXPECT_EQ(Planner.State(), Case.Monitoring && !Case.StoppedBySleep ? psMonitoring : psStopped);
    Access().PowerBroadcast(false);
    EXPECT_EQ(Planner.State(), Case.Monitoring ? psMonitoring : psStopped);
    // A second wake-up finds nothing to restart.
    Planner.Stop();
    // The first wake-up used up the note to restart, so a planner stopped by the user now stays
    // stopped.
    Access().PowerBroadcast(false);
    EXPECT_EQ(Planner.State(), psStopped);
    Globals.reset();
    ResetSettingsToDefaults();
    fs::remove(SettingsFile());
  }
}

TEST_F(PowerTest, ASleepDuringTheActionsOrAStartBeforeTheWakeUpStartsNothingMore) {
  Begin("[General]\nStopOnSuspendAndRestartOnWakeUp=1\n");
  TKvPlanner& Planner = *Globals->Planner;
  std::optional<TKvPlannerState> During;
  World.During["a"] = [&] {
    // The sleep arrives from inside the action, while the planner is still executing. The state
    // read right after it shows that the run is not cut off in the middle.
    Access().PowerBroadcast(true);
    During = Planner.State();
  };
  // Must be true before the clock advances, so that the check made in that second fires the
  // action.
  World.Conditions["e"] = true;
  Planner.Start();
  Loop.advance(1000);
  Loop.runUntilIdle();
  EXPECT_EQ(During, psExecuting);
  EXPECT_EQ(Planner.State(), psStopped);
  // Nothing is left to restart at the wake-up.
  Access().PowerBroadcast(false);
  EXPECT_EQ(Planner.State(), psStopped);

  // Stopped by the sleep, started by the user before the wake-up: no second start.
  World.During.clear();
  // With the condition false again the planner stays in monitoring, so any change of state below
  // comes from the power messages.
  World.Conditions["e"] = false;
  Planner.Start();
  Access().PowerBroadcast(true);
  Planner.Start();
  // Empties the record of the user's own start, so that anything recorded afterwards must come
  // from the wake-up.
  World.Take();
  Access().PowerBroadcast(false);
  EXPECT_EQ(Planner.State(), psMonitoring);
  EXPECT_EQ(World.Take(), "");
  // That wake-up used up the restart: a later one starts nothing.
  Planner.Stop();
  Access().PowerBroadcast(false);
  EXPECT_EQ(Planner.State(), psStopped);
}

TEST_F(PowerTest, LogindsAnnouncementsReachTheWindowAndNobodyElses) {
  TDBusMock& Logind = TDBusRig::Shared().StartTemplate("logind");
  const char* Emit =
      "self.EmitSignal('org.freedesktop.login1.Manager', 'PrepareForSleep', 'b', "
      "[args[0]])";
  Logind.AddMethod("", "Announce", "b", "", Emit);
  // It offers the same path, interface and signal as logind, so the bus name of the sender is the
  // one thing that sets the two apart.
  TDBusMock& Impostor = TDBusRig::Shared().StartMock(
      "org.example.Impostor", "/org/freedesktop/login1", "org.freedesktop.login1.Manager");
  Impostor.AddMethod("", "Announce", "b", "", Emit);
  // Calls made before this window existed are dropped, so the counts of Inhibit below belong to
  // it.
  Logind.ClearCalls();

  Begin("[General]\nStopOnSuspendAndRestartOnWakeUp=1\n");
  TKvPlanner& Planner = *Globals->Planner;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Logind.Calls("Inhibit").empty(); }, 5000));
  // A "delay" lock holds the sleep back for a limited time until it is released, which gives the
  // program time to stop monitoring first.
  EXPECT_EQ(
      Logind.Calls("Inhibit"),
      (std::vector<TDBusCallRecord>{
          {"Inhibit", {"sleep", "Korvane", "Stop event monitoring before suspend", "delay"}}}));
  Planner.Start();
  ASSERT_EQ(Planner.State(), psMonitoring);

  auto Announce = [](const char* Service, const char* Value) {
    TDBusRig::Shared().Send(Service, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                            "Announce", {Value});
  };
  Announce("org.example.Impostor", "boolean:true");
  // Anything the impostor sent before answering this has reached this process by then.
  QDBusConnection::systemBus().call(
      QDBusMessage::createMethodCall("org.example.Impostor", "/org/freedesktop/login1",
                                     "org.freedesktop.DBus.Introspectable", "Introspect"));
  // A signal that has arrived is still delivered through the event loop. Without these passes the
  // unchanged state below would prove nothing.
  for (int I = 0; I < 5; ++I)
    QCoreApplication::processEvents();
  EXPECT_EQ(Planner.State(), psMonitoring);

  auto Inhibited = [] {
    return TDBusRig::Shared()
               .Send("org.freedesktop.login1", "/org/freedesktop/login1",
                     "org.freedesktop.login1.Manager", "ListInhibitors")
               .find("Korvane") != std::string::npos;
  };
  // The lock must be seen as held first; otherwise its absence after the announcement could simply
  // mean that it had not been taken yet.
  ASSERT_TRUE(QTest::qWaitFor(Inhibited, 5000));

  Announce("org.freedesktop.login1", "boolean:true");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Planner.State() == psStopped; }, 5000));
  // Let go, so the machine may sleep; taken again after the wake-up.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Inhibited(); }, 5000));
  Announce("org.freedesktop.login1", "boolean:false");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Planner.State() == psMonitoring; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor(Inhibited, 5000));
  // One lock from the start and one taken after the wake-up.
  EXPECT_EQ(Logind.Calls("Inhibit").size(), 2u);

  // The window goes while the mocks still answer, so releasing its lock does not meet a service
  // that has vanished.
  Globals.reset();
  Impostor.Stop();
  Logind.Stop();
}

// ---------------------------------------------------------------------------------------------
// The program itself

std::string SocketOf(const std::string& Runtime, qint64 Pid) {
  // Has to follow the program's own naming: for process 1234 the file is the instance stem
  // followed by "-1234.sock".
  return Runtime + "/" + InstanceFileStem(WM_SHOWINSTANCE_NAME) + "-" + std::to_string(Pid) +
         ".sock";
}

struct ProgramTest : ::testing::Test {
  // The folders are passed in the child's environment only, so this process keeps its own. The
  // function returns void because ASSERT_TRUE leaves the function it stands in with a plain
  // return.
  void Launch(QProcess& Program) const {
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("KORVANE_CONFIG_DIR", QString::fromStdString(Config.Path));
    Env.insert("XDG_RUNTIME_DIR", QString::fromStdString(Runtime.Path));
    Env.insert("QT_QPA_PLATFORM", "offscreen");
    // The program's message loop keeps one small object past its end on purpose.
    Env.insert("ASAN_OPTIONS", Env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    Program.setProcessEnvironment(Env);
    Program.setProgram(KORVANE_BINARY);
    // The child's error output goes straight to the test's own, so its messages are visible when a
    // case fails.
    Program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Program.start();
    ASSERT_TRUE(Program.waitForStarted(10000));
  }
  std::string SettingsFile() const { return (Config.Path / "korvane.ini").string(); }

  // The instance socket lives in Runtime: its path must stay short.
  TTempDir Config, Runtime{"/tmp"};
};

TEST_F(ProgramTest, ATerminationSignalSavesTheStateAndEndsWithCodeZero) {
  for (const int Signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(Signal));
    // Written anew for every signal, so no case reads what the program saved in the one before.
    std::ofstream(SettingsFile()) << "[General]\r\nShowTrayMessages=0\r\n\r\n[Positions]\r\n"
                                     "MainPosX=100\r\nMainPosY=120\r\nMainWidth=500\r\n"
                                     "MainHeight=400\r\nEventsListColumnWidths=90|140|110|\r\n"
                                     "\r\n[Extra]\r\nKeep=1\r\n";
    QProcess Program;
    Launch(Program);
    // Its message loop answers a show request only once it runs.
    ASSERT_TRUE(WaitForInstanceLoop(SocketOf(Runtime.Path, Program.processId()), "SHOW\n", 20s,
                                    [&] { return Program.state() == QProcess::Running; }));
    ::kill(static_cast<pid_t>(Program.processId()), Signal);
    ASSERT_TRUE(Program.waitForFinished(20000));
    // A signal left to its default action would be reported as CrashExit; a normal exit with code
    // 0 shows that the program handled it and ended by itself.
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program.exitCode(), 0);

    TIniFile Ini;
    Ini.LoadFromFile(SettingsFile());
    EXPECT_EQ(Ini.ReadString("General", "ShowTrayMessages", ""), "0");
    EXPECT_EQ(Ini.ReadString("Positions", "MainPosX", ""), "100");
    EXPECT_EQ(Ini.ReadString("Positions", "MainPosY", ""), "120");
    EXPECT_EQ(Ini.ReadString("Positions", "MainWidth", ""), "500");
    EXPECT_EQ(Ini.ReadString("Positions", "MainHeight", ""), "400");
    EXPECT_EQ(Ini.ReadString("Positions", "EventsListColumnWidths", ""), "90|140|110|");
    EXPECT_EQ(Ini.ReadString("Extra", "Keep", ""), "1");
    // Every key of the program is written.
    EXPECT_EQ(Ini.ReadString("Protection", "Enabled", "<missing>"), "0");
    // The run-time files of the instance are gone with it, but for the marker.
    EXPECT_FALSE(fs::exists(SocketOf(Runtime.Path, Program.processId())));
  }
}

TEST_F(ProgramTest, ASecondInstanceShowsTheFirstAndWritesNothing) {
  // This fixture has no SetUp, and earlier tests in the process may have changed the global
  // settings.
  ResetSettingsToDefaults();
  SetProgramFileName("/nonexistent/korvane");
  // Set in this process too, so that the window here and the child started below share one
  // settings file and one instance marker.
  TEnvScope ConfigEnv{"KORVANE_CONFIG_DIR", Config.Path};
  TEnvScope RuntimeEnv{"XDG_RUNTIME_DIR", Runtime.Path};
  std::ofstream(SettingsFile()) << "[General]\nAppOnlyOneInstance=1\nMinimizeOnProgramLaunch=1\n";
  const std::string Before = ReadFile(SettingsFile());

  // The first instance is a main window in this process, hidden in the tray.
  TRecordingReporter Reporter;
  TFakeMessageLoop Loop{&Reporter};
  TKorvaneGlobalsOptions Options;
  Options.Loop = &Loop;
  Options.Clock = &Loop;
  Options.TrayBackend = std::make_unique<TNullTray>();
  Options.RegisterEditors = false;
  TKorvaneGlobals Globals(Reporter, std::move(Options));
  Globals.Form_Main = std::make_unique<TForm_Main>(Globals);
  TForm_Main& First = *Globals.Form_Main;
  TForm_Main::TTestAccess{First}.PlannerMessageBox() = [](TKvMessageKind, const std::string&) {};
  First.Initialize();
  First.ShowMainForm();
  // The window must be hidden at this point, or its visibility at the end would say nothing about
  // the second instance.
  ASSERT_FALSE(First.isVisible());

  QProcess Second;
  Launch(Second);
  // This wait blocks the thread without running its Qt event loop; the window gets its chance to
  // appear in the qWaitFor below.
  ASSERT_TRUE(Second.waitForFinished(20000));
  EXPECT_EQ(Second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Second.exitCode(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return First.isVisible(); }, 10000));

  EXPECT_EQ(ReadFile(SettingsFile()), Before);
  EXPECT_FALSE(fs::exists(Config.Path / "Presets"));
  EXPECT_EQ(Reporter.Reports, std::vector<std::string>{});
  // Done while the loop and the reporter are still alive, and before the settings the window uses
  // are reset.
  Globals.DestroyWindows();
  ResetSettingsToDefaults();
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs the program outside the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Before the first bus connection of the process: it must reach the private bus only.
  bool Listing = false;
  // Google Test has not parsed the arguments yet, so they are searched directly. Merely listing
  // the tests must not need a bus.
  for (int I = 1; I < argc; ++I)
    Listing = Listing || std::string(argv[I]) == "--gtest_list_tests";
  if (!Listing)
    TDBusRig::Shared();
  QApplication App(argc, argv);
  QApplication::setApplicationName("Korvane");
  // The tests close and hide windows all the time. Otherwise Qt would ask the application to quit
  // after the last one, and a quit event is a way out for the main window.
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
