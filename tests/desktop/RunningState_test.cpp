// The main window's running state on the fake message loop: Start, Stop and Now, the status bar,
// tooltip and balloons, the planner's reports and the requests posted to the window.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop/KorvaneApp.h"
#include "desktop/MyConfig.h"
#include "desktop/dialogs/ItemsForm.h"
#include "desktop/dialogs/MessageForm.h"
#include "desktop/mainwindow/MainForm.h"
#include "desktop/mainwindow/MyTrayIcon.h"
#include "desktop/mainwindow/UiPort.h"
#include "engine/MyKvActionsAlarm.h"
#include "engine/MyPresets.h"
#include "kit/DBusRig.h"
#include "kit/FakeItems.h"
#include "kit/FakeMessageLoop.h"
#include "kit/MainFormAccess.h"
#include "kit/RecordingReporter.h"
#include "kit/TempEnv.h"
#include "system/MyModulesNet.h"
#include "system/MyStringPayload.h"
#include "system/MyWindowMessages.h"

namespace {

// Settings and presets of the tests; emptied before each.
std::string ConfigPath;

// What the notification area was asked to show.
class TRecordingTray : public ITrayBackend {
 public:
  // Tip and Icon end up the same whether the tray was added with them or changed later, so a test
  // reads the latest value without knowing which call set it.
  void Add(const QString& ATip, const QIcon& AIcon) override {
    Tip = ATip;
    Icon = AIcon;
  }
  // Leaves Tip and Icon as they were, so the last values can still be read after this call.
  void Remove() override {}
  void SetTip(const QString& ATip) override { Tip = ATip; }
  void SetIcon(const QIcon& AIcon) override { Icon = AIcon; }
  void ShowBalloon(const QString& Title, const QString& Text) override {
    Balloons.push_back((Title + " / " + Text).toStdString());
  }
  void HideBalloon() override {}

  QString Tip;
  QIcon Icon;
  // Grows in the order shown until TakeBalloons empties it.
  std::vector<std::string> Balloons;
};

// An action type whose new actions fail.
class TFailingAction : public TFakeAction {
 public:
  // Keeps a reference of its own to the world, which Create passes on to the next action.
  TFailingAction(const TKvContext& Context, TFakeWorld& AWorld)
      : TFakeAction(Context, AWorld, "FailingAction", "Failing Action"), OwnWorld(AWorld) {
    // Set in the constructor, so an action made through Create carries the same error as the
    // registered type.
    Error = "it broke";
  }
  // Has to build this type and not a plain TFakeAction, or the new action would come without the
  // error text.
  std::unique_ptr<TKvActionObject> Create() const override {
    return std::make_unique<TFailingAction>(Context, OwnWorld);
  }

 private:
  TFakeWorld& OwnWorld;
};

// A caption that counts its freeing.
struct TCountedText : TStringPayload {
  // The counter belongs to the test and is held by reference, so it must outlive the message that
  // carries this payload.
  TCountedText(std::string Text, std::atomic<int>& AFreed)
      : TStringPayload(std::move(Text)), Freed(AFreed) {}
  ~TCountedText() override { ++Freed; }
  std::atomic<int>& Freed;
};

// Every test starts without settings and presets.
void ClearConfig() {
  // Removes what the folder holds but keeps the folder, since ConfigPath stays the same for the
  // whole process.
  for (const auto& Entry : std::filesystem::directory_iterator(ConfigPath))
    std::filesystem::remove_all(Entry.path());
  // Emptying the folder is not enough: tests also write settings such as ShowTrayMessages straight
  // into memory.
  ResetSettingsToDefaults();
}

// One report of the planner, recorded in place of the message box that would have shown it.
struct TBox {
  TKvMessageKind Kind;
  std::string Text;
};

// Builds the program's globals and main window around a fake loop that is also the clock, so time
// passes when a test calls Loop.advance. Fake events and actions write what they do to World,
// planner boxes land in Boxes, and the tray's tip, icon and balloons land in Tray.
class RunningState : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearConfig();
    auto Backend = std::make_unique<TRecordingTray>();
    // The raw pointer is taken before the options, and then G, become the owner. It is valid as
    // long as G lives.
    Tray = Backend.get();
    TKorvaneGlobalsOptions Options;
    // The same object serves as loop and clock, so timers and the elapsed time shown to the user
    // move together.
    Options.Loop = &Loop;
    Options.Clock = &Loop;
    Options.TrayBackend = std::move(Backend);
    Options.RegisterEditors = false;
    G = std::make_unique<TKorvaneGlobals>(Reporter, std::move(Options));
    // Replaces the port the actions use for their windows.
    // ATrayActionRunsAtOnceWhileAMessageWindowIsOpen swaps the real one in and puts this one back.
    G->Context.Ui = &Ui;
    G->EventTypes.push_back(std::make_unique<TFakeEvent>(G->Context, World));
    // Its caption is "Fake Action", the text that run requests and the tray menu's item are
    // matched by.
    G->ActionTypes.push_back(std::make_unique<TFakeAction>(G->Context, World));
    // A type with false as its last argument is not run by a caption request: RunActionByCaption
    // expects 0 runs for "Indirect Action".
    G->ActionTypes.push_back(
        std::make_unique<TFakeAction>(G->Context, World, "Indirect", "Indirect Action", false));
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs against a
    // window that was not created.
    ASSERT_TRUE(G->CreateWindows());
    Form = G->Form_Main.get();
    LV_Events = Child<QTreeWidget>(*Form, "LV_Events");
    BB_Start = Child<QPushButton>(*Form, "BB_Start");
    BB_Stop = Child<QPushButton>(*Form, "BB_Stop");
    BB_Now = Child<QPushButton>(*Form, "BB_Now");
    Timer_Status = Child<QTimer>(*Form, "Timer_Status");
    Panel_EventsCtrls = Child<QWidget>(*Form, "Panel_EventsCtrls");
    Panel_ActionsCtrls = Child<QWidget>(*Form, "Panel_ActionsCtrls");
    Label_Status = Child<QLabel>(*Form, "Label_Status");
    StatusBar = Child<QStatusBar>(*Form, "StatusBar");
    PM_Tray = Child<QMenu>(*Form, "PM_Tray");
    MenuItem_Actions = Child<QMenu>(*Form, "MenuItem_Actions");
    Form_Items = Child<TForm_Items>(*Form, "Form_Items");
    // Takes the place of the real box, which would wait for a user. The report is stored before
    // DuringBox runs, so a hook sees Boxes.size() == 1 while the first box is "open". The check
    // matters because calling an empty std::function throws.
    Access().PlannerMessageBox() = [this](TKvMessageKind Kind, const std::string& Text) {
      Boxes.push_back({Kind, Text});
      if (DuringBox)
        DuringBox();
    };
    Form->ShowMainForm();
    // Handles whatever creating and showing the window has posted, so a test begins with an empty
    // loop.
    Loop.runUntilIdle();
  }

  void TearDown() override {
    // Has to be read before G is destroyed, because the planner goes with it.
    const bool Closed = G->Planner->IsAborted();
    G.reset();
    ResetSettingsToDefaults();
    if (Closed) {
      // The program's way out told the application's loop to end, and until a loop has run
      // again every modal loop of a later test would return at once.
      QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
      QCoreApplication::exec();
    }
  }

  // A thin wrapper around the window, made anew at each call. It opens the handlers and inner
  // state that the window does not offer publicly.
  TForm_Main::TTestAccess Access() const { return {*Form}; }
  // A menu item of the window, as a user chooses it.
  void Choose(const char* Item) const { Child<QAction>(*Form, Item)->trigger(); }
  // A report of the planner, as it makes one.
  void Report(TKvMessageKind Kind, const std::string& Text) const {
    // Enters where the planner's own reports enter, so a test can send a report of its choice
    // without a run that produces it.
    G->Planner->OnMessage(Kind, Text);
  }

  // Config is the event's settings string, for example "NAME=a;". The name then appears in the row
  // as "watching a" and in the journal as "start a". The event is a local that dies on return, so
  // the row cannot depend on this object.
  void AddEvent(const std::string& Config) {
    TFakeEvent Event(G->Context, World);
    Event.SetConfigString(Config);
    Access().AddEventItem(&Event, -1);
  }
  void AddAction(const std::string& Config) {
    TFakeAction Action(G->Context, World);
    Action.SetConfigString(Config);
    Access().AddActionItem(&Action, -1);
  }
  // Posts as another part of the program would and runs the loop before returning, so a test can
  // check the result on the next line. Called from a During or DuringBox hook it is a nested run,
  // which is how tests make requests arrive while something is still open.
  void Post(std::uint32_t Msg, std::intptr_t LParam = 0, std::unique_ptr<TPayload> Payload = {}) {
    Loop.PostMessage(Form->Handle(), Msg, 0, LParam, std::move(Payload));
    Loop.runUntilIdle();
  }
  void PostText(std::uint32_t Msg, const std::string& Text) {
    Post(Msg, 0, std::make_unique<TStringPayload>(Text));
  }

  // Checks the whole look at once. It is not the opposite of IdleLook: a window that switched only
  // half of its controls fails both.
  bool ActiveLook() const {
    return BB_Stop->isVisibleTo(Form) && !BB_Start->isVisibleTo(Form) && Timer_Status->isActive() &&
           !Panel_EventsCtrls->isEnabled() && !Panel_ActionsCtrls->isEnabled() &&
           LV_Events->contextMenuPolicy() == Qt::NoContextMenu;
  }
  // isVisibleTo(Form) asks whether the button would show if the window did. The answer therefore
  // holds while the window itself is hidden, as in LogicSatisfiedRunsTheActionsAndFinishes.
  bool IdleLook() const {
    return BB_Start->isVisibleTo(Form) && BB_Start->isEnabled() && !BB_Stop->isVisibleTo(Form) &&
           !Timer_Status->isActive() && Panel_EventsCtrls->isEnabled() &&
           Panel_ActionsCtrls->isEnabled() && LV_Events->contextMenuPolicy() != Qt::NoContextMenu;
  }
  std::string StatusBarText() const { return Label_Status->text().toStdString(); }
  std::string TipText() const { return Tray->Tip.toStdString(); }
  // Copies of a QIcon share their cache key, so equal keys mean that the tray holds the window's
  // second image and not merely a similar one.
  bool TrayActive() const { return Tray->Icon.cacheKey() == Access().TrayImages()[1].cacheKey(); }
  // Reads the third column. The row must exist, since topLevelItem gives null for an index out of
  // range.
  std::string RowStatus(int Row) const {
    return LV_Events->topLevelItem(Row)->text(2).toStdString();
  }
  // Joins the balloons as "Title / Text" with ", " between them and empties the record. Each call
  // therefore covers what was shown since the call before, and "" means that nothing was.
  std::string TakeBalloons() {
    std::string Out;
    for (const auto& B : Tray->Balloons)
      Out += (Out.empty() ? "" : ", ") + B;
    Tray->Balloons.clear();
    return Out;
  }

  // The order of these members matters. Loop takes the reporter's address, and G refers to the
  // reporter, Loop, World and Ui, so it stands after them and would be destroyed before them.
  TRecordingReporter Reporter;
  TFakeMessageLoop Loop{&Reporter};
  TFakeWorld World;
  TFakeUiPort Ui;
  // Owned by G, so it dangles once TearDown has reset G.
  TRecordingTray* Tray = nullptr;
  std::unique_ptr<TKorvaneGlobals> G;
  TForm_Main* Form = nullptr;
  // The window's controls, found by their names.
  QTreeWidget* LV_Events = nullptr;
  QPushButton* BB_Start = nullptr;
  QPushButton* BB_Stop = nullptr;
  QPushButton* BB_Now = nullptr;
  QTimer* Timer_Status = nullptr;
  QWidget* Panel_EventsCtrls = nullptr;
  QWidget* Panel_ActionsCtrls = nullptr;
  QLabel* Label_Status = nullptr;
  QStatusBar* StatusBar = nullptr;
  QMenu* PM_Tray = nullptr;
  QMenu* MenuItem_Actions = nullptr;
  TForm_Items* Form_Items = nullptr;
  std::vector<TBox> Boxes;
  // Optional hook that runs while a planner box counts as open; empty means that the box closes at
  // once.
  std::function<void()> DuringBox;
};

TEST_F(RunningState, StartsReadyAndIdle) {
  EXPECT_TRUE(IdleLook());
  EXPECT_FALSE(TrayActive());
  EXPECT_EQ(StatusBarText(), "Ready");
  EXPECT_EQ(TipText(), "Ready");
  // The status counts whole seconds. A coarse Qt timer may be off by five percent, enough to skip
  // or repeat a second now and then, hence the precise type.
  EXPECT_EQ(Timer_Status->interval(), 1000);
  EXPECT_EQ(Timer_Status->timerType(), Qt::PreciseTimer);
  // Menu tips do not wipe the status text.
  StatusBar->showMessage("a menu item's tip");
  // A QStatusBar hides its ordinary widgets while a temporary message shows, but not its permanent
  // ones, so the label's visibility is what needs checking here.
  EXPECT_TRUE(Label_Status->isVisibleTo(Form));
  EXPECT_EQ(StatusBarText(), "Ready");
}

TEST_F(RunningState, StartMonitorsAndStopReturnsToIdle) {
  AddEvent("NAME=a;");
  AddAction("NAME=x;");

  BB_Start->click();
  EXPECT_EQ(G->Planner->State(), psMonitoring);
  EXPECT_TRUE(ActiveLook());
  EXPECT_TRUE(TrayActive());
  EXPECT_EQ(StatusBarText(), "Started");
  EXPECT_EQ(TipText(), "Started");
  // Taking the balloons here also empties the record, so the check after Stop sees just the one
  // for stopping.
  EXPECT_EQ(TakeBalloons(), "Started / Events have been started.");
  EXPECT_TRUE(Form->isVisible());

  Loop.advance(3000);
  // Timer_Status is a QTimer and follows real time, not the fake clock. The tick is therefore
  // called by hand after each jump.
  Access().Timer_StatusTimer();
  EXPECT_EQ(StatusBarText(), "Running for 0:00:03");
  EXPECT_EQ(RowStatus(0), "watching a");

  // Start again while monitoring: the posted request does nothing.
  Post(WM_STARTPLANNER);
  EXPECT_EQ(G->Planner->State(), psMonitoring);
  // Still one start in the journal, so the second request did not restart the event behind an
  // unchanged state.
  EXPECT_EQ(World.Count("start a"), 1);

  BB_Stop->click();
  EXPECT_EQ(G->Planner->State(), psStopped);
  EXPECT_TRUE(IdleLook());
  EXPECT_FALSE(TrayActive());
  EXPECT_EQ(StatusBarText(), "Stopped");
  EXPECT_EQ(TipText(), "Stopped");
  // The status column is emptied on Stop and does not keep the last "watching a".
  EXPECT_EQ(RowStatus(0), "");
  EXPECT_EQ(TakeBalloons(), "Stopped / Events have been stopped.");

  // Stop while idle: nothing at all.
  Access().BB_StopClick();
  EXPECT_EQ(StatusBarText(), "Stopped");
  EXPECT_EQ(TakeBalloons(), "");
  EXPECT_TRUE(Boxes.empty());
  EXPECT_TRUE(Reporter.Reports.empty());
}

TEST_F(RunningState, LogicSatisfiedRunsTheActionsAndFinishes) {
  // A setting held in memory; TearDown resets it for the next test.
  MinimizeOnEventsStart = true;
  AddEvent("NAME=a;");
  AddAction("NAME=x;");
  Access().BB_StartClick();
  EXPECT_FALSE(Form->isVisible());

  World.Conditions["a"] = true;
  // The fake event sees its condition within this second, and the actions run inside this call.
  // All that follows can be checked directly.
  Loop.advance(1000);
  EXPECT_EQ(World.Count("exec x"), 1);
  EXPECT_EQ(G->Planner->State(), psStopped);
  EXPECT_TRUE(IdleLook());
  EXPECT_EQ(StatusBarText(), "Finished");
  EXPECT_EQ(TipText(), "Finished");
  EXPECT_EQ(RowStatus(0), "");
  // Nothing took the balloons after the start, so both appear in one string, in order.
  EXPECT_EQ(TakeBalloons(),
            "Started / Events have been started., Finished / Actions have been executed.");
}

TEST_F(RunningState, NowFromIdleKeepsTheIdleLookWhileTheActionsRun) {
  AddEvent("NAME=a;");
  AddAction("NAME=x;");
  bool IdleDuring = false;
  // Sampled from inside the action, because the window is idle again after the run and a check
  // there would prove nothing.
  World.During["x"] = [&] { IdleDuring = IdleLook() && StatusBarText() == "Ready"; };
  BB_Now->click();
  EXPECT_TRUE(IdleDuring);
  EXPECT_EQ(World.Count("exec x"), 1);
  // Now skips the events altogether: the actions run without "a" having been started.
  EXPECT_EQ(World.Count("start a"), 0);
  EXPECT_EQ(StatusBarText(), "Finished");
  EXPECT_EQ(TakeBalloons(), "Finished / Actions have been executed.");
}

TEST_F(RunningState, NowWhileMonitoringRunsTheActions) {
  AddEvent("NAME=a;");
  AddAction("NAME=x;");
  Access().BB_StartClick();
  Access().BB_NowClick();
  // The monitored event is stopped for the run, and the planner does not go back to monitoring
  // afterwards.
  EXPECT_EQ(World.Count("stop a"), 1);
  EXPECT_EQ(World.Count("exec x"), 1);
  EXPECT_TRUE(IdleLook());
  EXPECT_EQ(StatusBarText(), "Finished");
}

TEST_F(RunningState, StopAndNowWhileTheActionsExecute) {
  AddEvent("NAME=a;");
  AddAction("NAME=x;");
  AddAction("NAME=y;");
  bool IdleAfterStop = false;
  // Both clicks come while "x" executes. Now comes first, while the run is still in progress, and
  // is answered with the warning; Stop then changes the look but does not break off the run.
  World.During["x"] = [&] {
    Access().BB_NowClick();
    Access().BB_StopClick();
    // Has to be read here, since the end of the run replaces "Stopped" with "Finished".
    IdleAfterStop = IdleLook() && StatusBarText() == "Stopped";
  };
  Access().BB_StartClick();
  World.Conditions["a"] = true;
  Loop.advance(1000);

  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Kind, mkWarning);
  EXPECT_EQ(Boxes[0].Text, "Actions are already executing.");
  EXPECT_TRUE(IdleAfterStop);
  // The stopped run still goes to its end.
  EXPECT_EQ(World.Count("exec y"), 1);
  EXPECT_EQ(StatusBarText(), "Finished");
}

TEST_F(RunningState, StartDuringAnActionsModalWindowWaitsForTheRunToReturn) {
  AddEvent("NAME=a;");
  AddAction("NAME=x;");
  AddAction("NAME=y;");
  // If the hook did not run, this would stay -1 and fail the check for 0.
  int PreparedDuring = -1;
  World.During["x"] = [&] {
    // The message window is open: the loop serves the user's Stop and a posted Start.
    Access().BB_StopClick();
    // Taken after Stop and before both Starts, so the difference counts the actions those Starts
    // would have created for a new run.
    const int Created = World.ActionsCreated;
    Post(WM_STARTPLANNER);
    Access().BB_StartClick();
    // Three seconds inside the open action give a held-back Start ample chance to slip through too
    // early.
    Loop.advance(3000);
    PreparedDuring = World.ActionsCreated - Created;
  };
  Access().BB_NowClick();
  EXPECT_EQ(PreparedDuring, 0);
  EXPECT_EQ(World.Count("exec y"), 1);
  EXPECT_EQ(World.Count("start a"), 0);

  // Once the run has returned, the held-back Start takes effect.
  Loop.runUntilIdle();
  EXPECT_EQ(G->Planner->State(), psMonitoring);
  // Two Starts were held back, the posted one and the clicked one, yet the event starts once.
  EXPECT_EQ(World.Count("start a"), 1);
  EXPECT_TRUE(ActiveLook());
  EXPECT_EQ(StatusBarText(), "Started");
  EXPECT_TRUE(Reporter.Reports.empty());
}

TEST_F(RunningState, StatusRefreshWhileMonitoring) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Events;
    // The tick count at which the case begins.
    std::uint64_t TickBase;
    std::uint64_t ElapsedMs;
    const char* Text;
    // With one event the tip is its caption and status; with more it is the running time and the
    // number of events.
    const char* Tip;
  };
  // Elapsed time is cut to whole seconds: 3500 ms gives 0:00:03. Hours are not folded into days:
  // 25 * 3600000 ms gives 25:00:00. The last case starts 4096 ms below 2^32 and runs 10000 ms, so
  // a 32-bit tick count passes zero after 4096 ms and the difference must still come to 10
  // seconds.
  const TCase Cases[] = {
      {"one event: caption and status",
       {"a"},
       1000,
       3500,
       "Running for 0:00:03",
       "Fake Event\r\nwatching a"},
      {"several events",
       {"a", "b"},
       1000,
       59000,
       "Running for 0:00:59",
       "Running for 0:00:59\r\nMonitoring 2 event(s)"},
      {"hours go past a day",
       {"a", "b", "c"},
       1000,
       25ull * 3600000,
       "Running for 25:00:00",
       "Running for 25:00:00\r\nMonitoring 3 event(s)"},
      {"across the tick count's wrap",
       {"a", "b"},
       0xFFFFF000ull,
       10000,
       "Running for 0:00:10",
       "Running for 0:00:10\r\nMonitoring 2 event(s)"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The case before leaves the planner monitoring. On the first pass this is a Stop while idle,
    // which does nothing.
    Access().BB_StopClick();
    Form->SetEvents({});
    Form->SetActions({});
    // The tick count is the base plus the time already elapsed, so subtracting that time makes
    // each case begin at its TickBase. After 3500 ms, for instance, a base of 1000 - 3500 wraps as
    // unsigned and comes back to 1000 when the 3500 are added.
    Loop.SetTickBase(Case.TickBase - Loop.ElapsedMs());
    // Checks once an hour: a day of virtual time stays quick.
    for (const auto& Name : Case.Events)
      AddEvent("NAME=" + Name + ";INTERVAL=3600000;");
    AddAction("NAME=x;");
    Access().BB_StartClick();
    Loop.advance(Case.ElapsedMs);
    Access().Timer_StatusTimer();
    EXPECT_EQ(StatusBarText(), Case.Text);
    // The tooltip is cut by the tray icon: compare what fits.
    // The tray shows the window's CR LF as LF, after the length limit.
    EXPECT_EQ(TipText(),
              QString(Case.Tip).left(TTrayIcon::TipLength).replace("\r\n", "\n").toStdString());
    for (int I = 0; I < static_cast<int>(Case.Events.size()); ++I)
      EXPECT_EQ(RowStatus(I), "watching " + Case.Events[static_cast<std::size_t>(I)]);
  }
}

TEST_F(RunningState, TriggeredEventShowsInItsRow) {
  AddEvent("NAME=a;");
  AddEvent("NAME=b;");
  AddAction("NAME=x;");
  // With lgAnd one triggered event does not end the run, so the row of "a" can be read while "b"
  // is still being watched.
  Form->SetLogic(lgAnd);
  Access().BB_StartClick();
  World.Conditions["a"] = true;
  Loop.advance(1000);
  Access().Timer_StatusTimer();
  EXPECT_EQ(RowStatus(0), "<Triggered>");
  EXPECT_EQ(RowStatus(1), "watching b");
}

TEST_F(RunningState, WhatTheRefreshLeftOutWhileHiddenIsCurrentTheMomentItShows) {
  // Checked once an hour: an hour of virtual time stays quick.
  AddEvent("NAME=a;INTERVAL=3600000;");
  AddEvent("NAME=b;INTERVAL=3600000;");
  AddAction("NAME=x;");
  // Keeps the run going after "a" has triggered, as "b" does not trigger in this test.
  Form->SetLogic(lgAnd);
  Access().BB_StartClick();
  Form->hide();
  G->TrayIcon->Hide();

  // An hour in the tray with the icon hidden: nobody sees a thing, and nothing is touched.
  World.Conditions["a"] = true;
  // 3600 ticks of 1000 ms make exactly the events' interval of 3600000 ms, so "a" is checked and
  // triggers by the end of the loop.
  for (int Tick = 0; Tick < 3600; ++Tick) {
    Loop.advance(1000);
    Access().Timer_StatusTimer();
  }
  EXPECT_EQ(StatusBarText(), "Started");
  EXPECT_EQ(TipText(), "Started");
  // The row as it was added, though its event has triggered meanwhile.
  EXPECT_EQ(RowStatus(0), "watching a");

  // The icon comes back with the current tooltip, and keeps it current while the window is
  // hidden; the window's texts wait for the window.
  G->TrayIcon->Show();
  // No tick lies between Show and this check, so showing the icon must itself bring the tip up to
  // date.
  EXPECT_EQ(TipText(), "Running for 1:00:00\nMonitoring 2 event(s)");
  Loop.advance(5000);
  Access().Timer_StatusTimer();
  EXPECT_EQ(TipText(), "Running for 1:00:05\nMonitoring 2 event(s)");
  EXPECT_EQ(StatusBarText(), "Started");

  // Shown, the window has the current status at once, before the next tick.
  Loop.advance(2000);
  Choose("MenuItem_RestoreHide");
  // 3600 + 5 + 2 seconds have passed. Timer_StatusTimer was last called at 1:00:05, so the 07 can
  // only come from showing the window.
  EXPECT_EQ(StatusBarText(), "Running for 1:00:07");
  EXPECT_EQ(RowStatus(0), "<Triggered>");
  EXPECT_EQ(RowStatus(1), "watching b");
  EXPECT_EQ(TipText(), "Running for 1:00:07\nMonitoring 2 event(s)");
  EXPECT_TRUE(Reporter.Reports.empty());
}

TEST_F(RunningState, BalloonsOnlyWhenAsked) {
  ShowTrayMessages = false;
  AddEvent("NAME=a;");
  AddAction("NAME=x;");
  Access().BB_StartClick();
  Access().BB_StopClick();
  // Start, Stop and Now together pass the three places that would otherwise show a balloon:
  // started, stopped and finished.
  Access().BB_NowClick();
  EXPECT_EQ(TakeBalloons(), "");
  EXPECT_EQ(StatusBarText(), "Finished");
}

TEST_F(RunningState, PlannerMessagesBecomeBoxesOfTheirKind) {
  // An empty project is refused with a warning.
  Access().BB_StartClick();
  // An event that cannot start is an error.
  AddEvent("NAME=a;STARTERROR=no device;");
  Access().BB_StartClick();
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[0].Kind, mkWarning);
  EXPECT_EQ(Boxes[0].Text,
            "Planner cannot be started!\r\rThere must be at least one event or action.");
  EXPECT_EQ(Boxes[1].Kind, mkError);
  EXPECT_EQ(Boxes[1].Text, "Planner has failed to start due a critical problem:\r\rno device");
  EXPECT_TRUE(IdleLook());
  // A start that fails leaves the status text as it was.
  EXPECT_EQ(StatusBarText(), "Ready");
}

TEST_F(RunningState, AnActionThatExitsClosesTheProgram) {
  AddAction("NAME=x;OUTCOME=3;");
  Access().BB_NowClick();
  EXPECT_TRUE(G->Planner->IsAborted());
  EXPECT_TRUE(G->Planner->IsAborted());
  EXPECT_FALSE(Form->isVisible());
  // Nothing runs any more, and nothing is asked any more.
  PostText(WM_RUNACTION, "Fake Action");
  // Count compares whole journal lines. An action run by caption has no NAME, so its line is "exec
  // " with nothing after it, and the "exec x" of a project action does not count.
  EXPECT_EQ(World.Count("exec "), 0);
  Report(mkError, "late");
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(RunningState, RunActionByCaption) {
  // Added after the windows were created and still found by its caption, so the types are looked
  // up when the request arrives.
  G->ActionTypes.push_back(std::make_unique<TFailingAction>(G->Context, World));
  struct TCase {
    const char* Caption;
    int Executed;
    std::vector<std::string> Reports;
  };
  // A caption that matches nothing is dropped without a report. The failing action does count as
  // executed, and its error reaches the reporter.
  const TCase Cases[] = {
      {"Fake Action", 1, {}},
      {"fake action", 1, {}},  // captions match without regard to case
      {"No Such Action", 0, {}},
      {"Indirect Action", 0, {}},
      {"Failing Action", 1, {"it broke"}},
      {"", 0, {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Caption);
    World.Journal.clear();
    Reporter.Reports.clear();
    std::atomic<int> Freed = 0;
    Post(WM_RUNACTION, 0, std::make_unique<TCountedText>(Case.Caption, Freed));
    EXPECT_EQ(World.Count("exec "), Case.Executed);
    EXPECT_EQ(Reporter.Reports, Case.Reports);
    // The payload is freed exactly once whether its caption ran, failed or matched nothing.
    EXPECT_EQ(Freed, 1);
  }
}

TEST_F(RunningState, ActionsPostedFromAnotherThreadRunOnceEach) {
  std::atomic<int> Freed = 0;
  std::thread Web([&] {
    // Odd numbers carry a real caption, so 10 of the 20 requests run while all 20 payloads must be
    // freed.
    for (int I = 0; I < 20; ++I)
      Loop.PostMessage(Form->Handle(), WM_RUNACTION, 0, 0,
                       std::make_unique<TCountedText>(I % 2 ? "Fake Action" : "Nothing", Freed));
  });
  // Joining before the loop runs means that all requests are queued before the first one is
  // handled.
  Web.join();
  Loop.runUntilIdle();
  EXPECT_EQ(World.Count("exec "), 10);
  EXPECT_EQ(Freed, 20);
}

TEST_F(RunningState, PostedActionsWaitForTheExecutingAction) {
  AddAction("NAME=x;");
  int Depth = 0;
  int MaxDepth = 0;
  std::vector<std::string> Order;
  World.During["x"] = [&] {
    // The planner's action has its modal window open; web requests arrive.
    PostText(WM_RUNACTION, "Fake Action");
    PostText(WM_RUNACTION, "Fake Action");
    // Gives the two requests time to run. "x done" is noted only afterwards, so one that ran too
    // early would stand before it in Order.
    Loop.advance(1000);
    Order.push_back("x done");
  };
  // The hook's key is the action's name, which is empty for an action run by caption.
  World.During[""] = [&] {
    // An action run by caption opens a modal window of its own; another request arrives.
    ++Depth;
    MaxDepth = std::max(MaxDepth, Depth);
    // Holds just for the first web action, when Order contains "x done" alone. It adds one
    // request, which makes three web runs in all.
    if (Order.size() == 1)
      PostText(WM_RUNACTION, "Fake Action");
    Loop.advance(500);
    Order.push_back("web");
    --Depth;
  };
  Access().BB_NowClick();
  EXPECT_EQ(Order, std::vector<std::string>{"x done"});
  // The run has returned, but the requests it held back wait for the loop to run again.
  EXPECT_EQ(Access().QueuedActionCount(), 2u);

  Loop.advance(1000);
  EXPECT_EQ(Order, (std::vector<std::string>{"x done", "web", "web", "web"}));
  // The second and third requests were waiting while the first had its window open; a depth of 2
  // would mean that one of them ran inside it.
  EXPECT_EQ(MaxDepth, 1);
  EXPECT_EQ(Access().QueuedActionCount(), 0u);
}

// The journal's runs and starts, without the freeing of clones.
std::string RunsAndStarts(TFakeWorld& World) {
  // Keeps the lines that begin with exec, start or stop and empties the journal, so each call
  // covers what happened since the last. An action run by caption shows as "exec " with an empty
  // name, as in "exec , start saved".
  std::string Out;
  for (const std::string& Line : World.Journal)
    if (Line.rfind("exec", 0) == 0 || Line.rfind("start", 0) == 0 || Line.rfind("stop", 0) == 0)
      Out += (Out.empty() ? "" : ", ") + Line;
  World.Journal.clear();
  return Out;
}

// A report box runs a loop of its own, as a modal window does.
struct TBoxDepth {
  int Now = 0;
  // A value above 1 means that a box opened inside another one.
  int Max = 0;
};

TEST_F(RunningState, APresetFloodOpensOneReportBoxAtATime) {
  // Every request on the empty project ends in the planner's "cannot be started" box.
  TBoxDepth Depth;
  DuringBox = [&] {
    Depth.Max = std::max(Depth.Max, ++Depth.Now);
    // Keeps the box open for a second of loop time while the other 99 requests press in.
    Loop.advance(1000);
    --Depth.Now;
  };
  std::atomic<int> Freed = 0;
  std::thread Web([&] {
    for (int I = 0; I < 100; ++I)
      Loop.PostMessage(Form->Handle(), WM_RUNPRESET, 0, 0,
                       std::make_unique<TCountedText>("Missing", Freed));
  });
  Web.join();
  Loop.runUntilIdle();
  // Lets requests that were held back behind the box come due.
  Loop.advance(1000);

  EXPECT_EQ(Depth.Max, 1);
  // The first request, then the others that waited for its box, merged into one.
  EXPECT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Access().QueuedRequestCount(), 0u);
  EXPECT_EQ(Freed, 100);
  EXPECT_EQ(G->Planner->State(), psStopped);
}

TEST_F(RunningState, RequestsArrivingDuringAReportBoxRunAfterItInTheirOrder) {
  AddEvent("NAME=saved;");
  AddAction("NAME=x;");
  Form->Presets().SavePreset("Saved");
  Form->SetEvents({});
  Form->SetActions({});
  TBoxDepth Depth;
  // A value no journal gives, so the later check for "" also proves that the hook ran.
  std::string SeenDuring = "?";
  DuringBox = [&] {
    Depth.Max = std::max(Depth.Max, ++Depth.Now);
    // Only the first box sends requests; a later box would otherwise queue them again.
    if (Boxes.size() == 1) {
      PostText(WM_RUNACTION, "Fake Action");
      PostText(WM_RUNPRESET, "Saved");
      PostText(WM_RUNACTION, "Fake Action");
      PostText(WM_RUNPRESET, "Missing");
      Post(WM_STARTPLANNER);
      Loop.advance(1000);
      SeenDuring = RunsAndStarts(World);
      // All five are kept, even the two equal action requests, because each stands for a run of
      // its own. The equal preset requests of the flood test are merged instead.
      EXPECT_EQ(Access().QueuedRequestCount(), 5u);
    }
    --Depth.Now;
  };
  // The user's Start on the empty project opens the box.
  World.Journal.clear();
  Access().BB_StartClick();
  EXPECT_EQ(SeenDuring, "");
  EXPECT_EQ(G->Planner->State(), psStopped);

  Loop.advance(1000);
  // The second preset is missing and starts the project loaded by the first; the start
  // request then finds the planner monitoring.
  EXPECT_EQ(RunsAndStarts(World), "exec , start saved, exec , stop saved, start saved");
  EXPECT_EQ(G->Planner->State(), psMonitoring);
  EXPECT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Depth.Max, 1);
  EXPECT_EQ(Access().QueuedRequestCount(), 0u);
}

TEST_F(RunningState, ReportsArrivingWhileABoxIsShownWaitForItOrMerge) {
  TBoxDepth Depth;
  DuringBox = [&] {
    Depth.Max = std::max(Depth.Max, ++Depth.Now);
    if (Boxes.size() == 1) {
      // Of the four reports only "b" and "c" are new. The repeat of the box on screen and the
      // second "b" merge, which leaves three boxes in all.
      Report(mkError, "b");
      // The one shown, and the one waiting.
      Report(mkWarning, Boxes[0].Text);
      Report(mkError, "b");
      Report(mkWarning, "c");
      EXPECT_EQ(Boxes.size(), 1u);
    }
    --Depth.Now;
  };
  Access().BB_StartClick();
  ASSERT_EQ(Boxes.size(), 3u);
  EXPECT_EQ(Boxes[0].Text,
            "Planner cannot be started!\r\rThere must be at least one event or action.");
  EXPECT_EQ(Boxes[1].Kind, mkError);
  EXPECT_EQ(Boxes[1].Text, "b");
  EXPECT_EQ(Boxes[2].Text, "c");
  EXPECT_EQ(Depth.Max, 1);
  // Once closed, the same report shows again.
  Access().BB_StartClick();
  // The hook reports nothing this time, as Boxes no longer has a size of 1, so exactly one box is
  // added.
  EXPECT_EQ(Boxes.size(), 4u);
}

TEST_F(RunningState, ATrayActionRunsAtOnceWhileAMessageWindowIsOpen) {
  // The real Message action and its window, modal in a loop of its own.
  auto& Port = dynamic_cast<TDesktopUiPort&>(*G->UiPort);
  G->Context.Ui = &Port;
  // An empty function, so the real port has nothing to do to other windows.
  Port.MinimizeAll = [] {};
  TKvActionMessage Message(G->Context);
  Message.Text = "Wait";
  Message.Seconds = 0;
  Message.MinimizeAllWindows = false;
  Access().AddActionItem(&Message, -1);
  QAction* TrayItem = nullptr;
  for (QAction* Item : MenuItem_Actions->actions())
    if (Item->text() == "Fake Action")
      TrayItem = Item;
  ASSERT_NE(TrayItem, nullptr);

  bool Modal = false;
  std::string WebDuring = "?";
  std::string TrayDuring = "?";
  Port.OnShowing = [&](QDialog& Window) {
    // The window's modal loop has not started yet. A zero timer fires once it runs, and being tied
    // to Window it is cancelled if the window goes first.
    QTimer::singleShot(0, &Window, [&] {
      Modal = QApplication::activeModalWidget() == &Window;
      // A web request waits for the window; the tray's choice runs at once.
      PostText(WM_RUNACTION, "Fake Action");
      // Drives the fake loop from within Qt's modal loop, so the request gets its chance to run
      // while the window is open.
      Loop.advance(1000);
      WebDuring = World.Take();
      TrayItem->trigger();
      // Take empties the journal, so this holds the tray's run alone: the nameless action executed
      // and was freed.
      TrayDuring = World.Take();
      EXPECT_EQ(Access().QueuedRequestCount(), 1u);
      // Must come last: it closes the window, which lets the waiting BB_NowClick return.
      QTest::mouseClick(dynamic_cast<TForm_Message&>(Window).BB_Continue, Qt::LeftButton);
    });
  };
  Access().BB_NowClick();
  EXPECT_TRUE(Modal);
  EXPECT_EQ(WebDuring, "");
  EXPECT_EQ(TrayDuring, "exec , free ");
  EXPECT_EQ(StatusBarText(), "Finished");

  // The web's request, once the window has closed.
  Loop.advance(1000);
  EXPECT_EQ(World.Take(), "exec , free ");
  EXPECT_EQ(Access().QueuedRequestCount(), 0u);
  // Puts the fixture's fake port back before TearDown takes the program apart.
  G->Context.Ui = &Ui;
}

TEST_F(RunningState, PostedActionsAreDroppedWhenTheProgramCloses) {
  AddAction("NAME=x;");
  World.During["x"] = [&] {
    PostText(WM_RUNACTION, "Fake Action");
    // Closes the program from inside the running action, while the request just posted is still
    // waiting.
    Choose("MI_Exit");
  };
  Access().BB_NowClick();
  Loop.advance(2000);
  // Counts only runs by caption, so the "exec x" of the project's own action does not disturb it.
  EXPECT_EQ(World.Count("exec "), 0);
  EXPECT_EQ(Access().QueuedActionCount(), 0u);
}

TEST_F(RunningState, RunPreset) {
  AddEvent("NAME=saved;");
  AddAction("NAME=x;");
  Form->Presets().SavePreset("Saved");
  // Names the web may not give, on files that exist.
  for (const char* Odd : {"C:Saved", "Saved\t", "Saved\x1B"})
    Form->Presets().SavePreset(Odd);
  Form->SetEvents({});
  Form->SetActions({});
  AddEvent("NAME=current;");
  AddAction("NAME=x;");
  const std::string SavedFile = Form->Presets().PresetFileName("Saved");

  struct TCase {
    const char* Name;
    // A std::string with its length, because one of the names contains a zero byte that a plain C
    // string would end at.
    std::string Preset;
    const char* Started;
  };
  // A refused name is treated like a missing one: the project in the lists starts. The name cut
  // short is 7 characters with a zero after "Saved"; code that stopped at the zero would load the
  // saved preset and start "saved" instead of "current".
  const TCase Cases[] = {
      {"a preset by name replaces the project", "Saved", "saved"},
      {"a missing preset starts the project in the lists", "Missing", "current"},
      {"a path is no name", SavedFile, "current"},
      {"nor is a name through a folder", "../Presets/Saved", "current"},
      {"nor a name cut short", std::string("Saved\0x", 7), "current"},
      {"nor one with a drive colon", "C:Saved", "current"},
      {"nor one with control bytes", "Saved\t", "current"},
      {"nor one with an escape", "Saved\x1B", "current"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Access().BB_StopClick();
    Form->SetEvents({});
    Form->SetActions({});
    AddEvent("NAME=current;");
    AddAction("NAME=x;");
    // Each request meets a planner that is already monitoring, so it has to stop one run and start
    // another.
    Access().BB_StartClick();
    // Removes this Start's own "start current", which would otherwise be counted as the request's.
    World.Journal.clear();
    TakeBalloons();
    std::atomic<int> Freed = 0;
    Post(WM_RUNPRESET, 0, std::make_unique<TCountedText>(Case.Preset, Freed));
    EXPECT_EQ(Freed, 1);
    EXPECT_EQ(World.Count("start " + std::string(Case.Started)), 1);
    EXPECT_EQ(G->Planner->State(), psMonitoring);
    EXPECT_EQ(TakeBalloons(),
              "Stopped / Events have been stopped., Started / Events have been started.");
  }
  Access().BB_StopClick();
  // Loading from idle starts as well.
  PostText(WM_RUNPRESET, "Saved");
  EXPECT_EQ(G->Planner->State(), psMonitoring);
}

TEST_F(RunningState, PresetWaitsWhileTheItemsDialogIsOpen) {
  AddEvent("NAME=saved;");
  AddAction("NAME=x;");
  Form->Presets().SavePreset("Saved");
  Form->SetEvents({});
  AddEvent("NAME=current;");

  // Opened with show and not as a modal call, so the test goes on while the dialog is visible.
  Form_Items->show();
  PostText(WM_RUNPRESET, "Saved");
  Loop.advance(1000);
  EXPECT_EQ(G->Planner->State(), psStopped);
  // The row is still the old one, so waiting applies to loading the preset as well as to starting
  // it.
  EXPECT_EQ(LV_Events->topLevelItem(0)->text(1).toStdString(), "fake current");

  Form_Items->hide();
  // Hiding the dialog does not run the request by itself in this test; the loop needs time to come
  // back to it.
  Loop.advance(1000);
  EXPECT_EQ(G->Planner->State(), psMonitoring);
  EXPECT_EQ(World.Count("start saved"), 1);
}

TEST_F(RunningState, PresetErrorIsReportedAndItsPayloadFreed) {
  const std::string File = Form->Presets().PresetFileName("Broken");
  // ClearConfig has emptied the settings and no preset was saved here, so the folder may not exist
  // yet.
  std::filesystem::create_directories(std::filesystem::path(File).parent_path());
  {
    std::FILE* F = std::fopen(File.c_str(), "wb");
    ASSERT_NE(F, nullptr);
    std::fputs("[General]\r\nLogic=9\r\n", F);
    std::fclose(F);
  }
  std::atomic<int> Freed = 0;
  Post(WM_RUNPRESET, 0, std::make_unique<TCountedText>("Broken", Freed));
  EXPECT_EQ(Freed, 1);
  // A damaged preset ends in the reporter, and the planner is not started with the project in the
  // lists as it is for a missing one.
  ASSERT_EQ(Reporter.Reports.size(), 1u);
  EXPECT_EQ(Reporter.Reports[0], "Unknown logic selected: 9");
  EXPECT_EQ(G->Planner->State(), psStopped);
}

TEST_F(RunningState, TrayClicks) {
  ProtectionEnabled = true;
  // The setting holds the MD5 digest in hex, while the prompt below answers with the typed text.
  ProtectionPassword = MD5Hex("secret");
  int Asked = 0;
  std::string Answer;
  bool AnswerOk = false;
  // Stands in for the password window: it counts the question, fills in the typed text and returns
  // false for a cancelled prompt.
  Form->AskPasswordPrompt = [&](std::string& Password) {
    ++Asked;
    Password = Answer;
    return AnswerOk;
  };
  struct TCase {
    const char* Name;
    bool Visible;
    std::uint32_t Mouse;
    bool Ok;
    const char* Typed;
    int Asks;
    bool VisibleAfter;
    bool Menu;
  };
  const TCase Cases[] = {
      {"click on a hidden window", false, WM_LBUTTONUP, true, "secret", 0, false, false},
      {"click on a showing window", true, WM_LBUTTONUP, true, "secret", 0, true, false},
      {"double click hides without asking", true, WM_LBUTTONDBLCLK, false, "", 0, false, false},
      {"double click shows after the password", false, WM_LBUTTONDBLCLK, true, "secret", 1, true,
       false},
      {"double click, wrong password", false, WM_LBUTTONDBLCLK, true, "guess", 1, false, false},
      {"double click, cancelled", false, WM_LBUTTONDBLCLK, false, "secret", 1, false, false},
      {"right click asks even when showing", true, WM_RBUTTONUP, true, "secret", 1, true, true},
      {"right click on a hidden window", false, WM_RBUTTONUP, true, "secret", 1, false, true},
      {"right click cancelled shows no menu", true, WM_RBUTTONUP, false, "secret", 1, true, false},
      {"middle click is ignored", true, WM_MBUTTONUP, true, "secret", 0, true, false},
  };
  // The tray menu's items are not this test's business; an empty menu would not show.
  if (PM_Tray->actions().isEmpty())
    PM_Tray->addAction("Item");
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Each case sets its own starting state, since the one before may have shown or hidden the
    // window.
    Form->setVisible(Case.Visible);
    PM_Tray->hide();
    Asked = 0;
    AnswerOk = Case.Ok;
    Answer = Case.Typed;
    // The mouse message travels as LParam, the way the tray icon reports it to the window.
    Post(WM_TRAYICON, static_cast<std::intptr_t>(Case.Mouse));
    EXPECT_EQ(Asked, Case.Asks);
    EXPECT_EQ(Form->isVisible(), Case.VisibleAfter);
    EXPECT_EQ(PM_Tray->isVisible(), Case.Menu);
  }
  // The last cases may leave the popup in any state, and an open one could get in the way of later
  // tests.
  PM_Tray->hide();
}

// The whole way through the real windows and types: a Countdown event and a Lock Workstation
// action added through the Items dialog, the project started, the status followed, and the
// session locked through logind (a mock on the private bus) when the countdown ends.
TEST(CountdownToLock, ItemsAddedThroughTheDialogLockTheSessionWhenTheCountdownEnds) {
  TDBusMock& Logind = TDBusRig::Shared().StartTemplate("logind");
  Logind.MockCall("AddSession",
                  {"string:c1", "string:seat0", "uint32:1000", "string:someone", "boolean:true"});
  // Forgets the calls made in preparation, so the record holds what the program asks for.
  Logind.ClearCalls();
  // The same id as the mock's session. It is what the program must pass to LockSession at the end.
  setenv("XDG_SESSION_ID", "c1", 1);
  ClearConfig();

  TRecordingReporter Reporter;
  TFakeMessageLoop Loop{&Reporter};
  auto Backend = std::make_unique<TRecordingTray>();
  // Taken before the pointer is moved into the options; valid until G is reset.
  TRecordingTray& Tray = *Backend;
  TKorvaneGlobalsOptions Options;
  Options.Loop = &Loop;
  Options.Clock = &Loop;
  Options.TrayBackend = std::move(Backend);
  auto G = std::make_unique<TKorvaneGlobals>(Reporter, std::move(Options));
  ASSERT_TRUE(G->CreateWindows());
  TForm_Main& Form = *G->Form_Main;
  auto* LV_Events = Child<QTreeWidget>(Form, "LV_Events");
  auto* LV_Actions = Child<QTreeWidget>(Form, "LV_Actions");
  auto* BB_Start = Child<QPushButton>(Form, "BB_Start");
  auto* BB_Stop = Child<QPushButton>(Form, "BB_Stop");
  auto* Label_Status = Child<QLabel>(Form, "Label_Status");
  auto* SB_EventAdd = Child<QToolButton>(Form, "SB_EventAdd");
  auto* SB_ActionAdd = Child<QToolButton>(Form, "SB_ActionAdd");
  auto* Form_Items = Child<TForm_Items>(Form, "Form_Items");
  Form.ShowMainForm();
  Loop.runUntilIdle();

  // Opens the Items dialog with the button; Fill runs inside its loop and should end it.
  const auto AddThroughDialog = [&](QAbstractButton* Add, const char* Type,
                                    const std::function<void(QWidget & Editor)>& Fill) {
    bool Ran = false;
    // Queued before the click, because click does not return until the dialog's own loop ends. The
    // timer then fires inside that loop.
    QTimer::singleShot(0, Form_Items, [&] {
      TForm_Items& Dialog = *Form_Items;
      const int Index = Dialog.ComboBox_Items->findText(Type);
      ASSERT_GE(Index, 0) << Type;
      Dialog.ComboBox_Items->setCurrentIndex(Index);
      // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
      // signal is sent by hand to make the dialog react.
      emit Dialog.ComboBox_Items->activated(Index);
      Fill(*Dialog.GroupBox_Config);
      QTest::mouseClick(Dialog.BitBtn_Save, Qt::LeftButton);
      Ran = true;
      // Closes a dialog that Save did not close. Otherwise the click below would not return and
      // the test would hang instead of failing.
      if (Dialog.isVisible()) {
        ADD_FAILURE() << "the dialog is still open";
        Dialog.done(mrCancel);
      }
    });
    Add->click();
    // Stays false when the type was not found, since the assertion inside the lambda leaves only
    // the lambda.
    EXPECT_TRUE(Ran);
  };
  AddThroughDialog(SB_EventAdd, "Countdown", [](QWidget& Editor) {
    for (const auto& [Name, Value] :
         {std::pair{"Edit_Hours", "0"}, std::pair{"Edit_Mins", "0"}, std::pair{"Edit_Secs", "5"}}) {
      auto* Edit = Editor.findChild<QLineEdit*>(Name);
      ASSERT_NE(Edit, nullptr) << Name;
      // The field may hold a default, and typed keys would be added to it.
      Edit->clear();
      QTest::keyClicks(Edit, Value);
    }
  });
  AddThroughDialog(SB_ActionAdd, "Lock Workstation", [](QWidget&) {});
  ASSERT_EQ(LV_Events->topLevelItemCount(), 1);
  ASSERT_EQ(LV_Actions->topLevelItemCount(), 1);
  EXPECT_EQ(LV_Events->topLevelItem(0)->text(0).toStdString(), "Countdown");
  EXPECT_EQ(LV_Actions->topLevelItem(0)->text(0).toStdString(), "Lock Workstation");

  QTest::mouseClick(BB_Start, Qt::LeftButton);
  EXPECT_EQ(Label_Status->text().toStdString(), "Started");
  EXPECT_EQ(Tray.Tip.toStdString(), "Started");
  EXPECT_TRUE(BB_Stop->isVisible());

  Loop.advance(2000);
  TForm_Main::TTestAccess{Form}.Timer_StatusTimer();
  EXPECT_EQ(Label_Status->text().toStdString(), "Running for 0:00:02");
  // 5 seconds were set and 2 have passed, so 3 are left. With a single event the tip shows its
  // caption and status, not the running time.
  EXPECT_EQ(Tray.Tip.toStdString(), "Countdown\nTime left: 0:00:03");
  EXPECT_EQ(LV_Events->topLevelItem(0)->text(2).toStdString(), "Time left: 0:00:03");
  EXPECT_TRUE(Logind.Calls("LockSession").empty());

  // Brings the total to the full 5000 ms, when the countdown ends and the lock runs within this
  // call.
  Loop.advance(3000);
  EXPECT_EQ(Logind.Calls("LockSession"), (std::vector<TDBusCallRecord>{{"LockSession", {"c1"}}}));
  EXPECT_EQ(G->Planner->State(), psStopped);
  EXPECT_EQ(Label_Status->text().toStdString(), "Finished");
  EXPECT_EQ(Tray.Tip.toStdString(), "Finished");
  EXPECT_EQ(LV_Events->topLevelItem(0)->text(2).toStdString(), "");
  EXPECT_TRUE(BB_Start->isVisible());
  EXPECT_EQ(Tray.Balloons, (std::vector<std::string>{"Started / Events have been started.",
                                                     "Finished / Actions have been executed."}));
  EXPECT_TRUE(Reporter.Reports.empty());

  // The program goes first, while the loop, the reporter and the mock it uses still exist.
  G.reset();
  // The variable belongs to the whole process and would otherwise reach tests that run later.
  unsetenv("XDG_SESSION_ID");
  Logind.Stop();
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs the program outside the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Lives until main returns, so the folders are there for every test.
  const TPrivateFolders Folders;
  // Must be set before the first test, as ClearConfig deletes what it finds under this path.
  ConfigPath = Folders.Config.string();
  // A private bus for the whole process, before anything connects: nothing here reaches the
  // machine's own services.
  TDBusRig::Shared();
  // Reads the platform variable when it is built, so the default above has to be in place by now.
  // Widgets need it to exist before any test creates one.
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
