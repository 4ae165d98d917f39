// The main window's project lists: the six project operations, adding and editing rows through
// the Items dialog, removing and moving rows, keys, mouse and menus.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/KorvaneApp.h"
#include "desktop/MyModulesWidgets.h"
#include "desktop/dialogs/ItemsForm.h"
#include "desktop/mainwindow/MainForm.h"
#include "desktop/mainwindow/MyTrayIcon.h"
#include "engine/MyKvProject.h"
#include "kit/FakeMessageLoop.h"
#include "kit/MainFormAccess.h"
#include "kit/NullTray.h"
#include "kit/RecordingReporter.h"
#include "kit/TempEnv.h"
#include "platform/Exception.h"

namespace fs = std::filesystem;

namespace {

// Acts on the Items dialog once it is shown, inside its modal loop. A showing nobody expected
// is counted and ended at once, so a test never hangs on it.
class TDialogDriver {
 public:
  explicit TDialogDriver(TForm_Items& AForm) : Form(AForm) {
    Poll.setInterval(1);
    QObject::connect(&Poll, &QTimer::timeout, [this] { Tick(); });
    Poll.start();
  }
  // The next showing runs Act, which should end the dialog.
  void Expect(std::function<void(TForm_Items&)> Act) { Next = std::move(Act); }
  // Lets queued handlers (the list's mouse) run.
  static void Settle() {
    for (int I = 0; I < 20; ++I)
      QCoreApplication::processEvents();
  }

  int Shown = 0;
  int Unexpected = 0;

 private:
  void Tick() {
    if (!Form.isVisible() || Busy)
      return;
    Busy = true;
    if (Next) {
      ++Shown;
      std::function<void(TForm_Items&)> Act = std::move(Next);
      Next = nullptr;
      Act(Form);
      if (Form.isVisible()) {
        ADD_FAILURE() << "the dialog is still open";
        Form.done(0);
      }
    } else {
      ++Unexpected;
      Form.done(mrCancel);
    }
    Busy = false;
  }

  TForm_Items& Form;
  QTimer Poll;
  std::function<void(TForm_Items&)> Next;
  bool Busy = false;
};

QLineEdit* Field(TForm_Items& Form, const char* Name) {
  auto* Edit = Form.GroupBox_Config->findChild<QLineEdit*>(Name);
  EXPECT_NE(Edit, nullptr) << Name;
  return Edit;
}

// A main window on the fake loop, its presets in a folder of its own.
struct TProjectLists : ::testing::Test {
  TTempDir Config;
  TEnvScope ConfigEnv{"KORVANE_CONFIG_DIR", Config.Path.string()};
  TRecordingReporter Reporter;
  TFakeMessageLoop Loop{&Reporter};
  std::unique_ptr<TKorvaneGlobals> Globals;
  TForm_Main* Main = nullptr;
  std::unique_ptr<TDialogDriver> Dialog;
  // The window's controls, found by their names.
  QTreeWidget* LV_Events = nullptr;
  QTreeWidget* LV_Actions = nullptr;
  QComboBox* CB_Logic = nullptr;
  QLabel* Panel_AddEvent = nullptr;
  QLabel* Panel_AddAction = nullptr;
  QMenu* PM_Events = nullptr;
  QAction* MI_EventsEdit = nullptr;
  TForm_Items* Form_Items = nullptr;

  TForm_Main::TTestAccess Access() const { return {*Main}; }
  // A menu item of the window, as a user chooses it.
  void Choose(const char* Item) const { Child<QAction>(*Main, Item)->trigger(); }
  QToolButton* Button(const char* Name) const { return Child<QToolButton>(*Main, Name); }

  TProjectLists() {
    TKorvaneGlobalsOptions Options;
    Options.Loop = &Loop;
    Options.Clock = &Loop;
    Options.TrayBackend = std::make_unique<TNullTray>();
    Globals = std::make_unique<TKorvaneGlobals>(Reporter, std::move(Options));
    Globals->Form_Main = std::make_unique<TForm_Main>(*Globals);
    Main = Globals->Form_Main.get();
    // The logic entries as the start-up sequence fills them, without the rest of it.
    Access().FillLogicList();
    LV_Events = Child<QTreeWidget>(*Main, "LV_Events");
    LV_Actions = Child<QTreeWidget>(*Main, "LV_Actions");
    CB_Logic = Child<QComboBox>(*Main, "CB_Logic");
    Panel_AddEvent = Child<QLabel>(*Main, "Panel_AddEvent");
    Panel_AddAction = Child<QLabel>(*Main, "Panel_AddAction");
    PM_Events = Child<QMenu>(*Main, "PM_Events");
    MI_EventsEdit = Child<QAction>(*Main, "MI_EventsEdit");
    Form_Items = Child<TForm_Items>(*Main, "Form_Items");
    Dialog = std::make_unique<TDialogDriver>(*Form_Items);
  }
  ~TProjectLists() override {
    EXPECT_EQ(Dialog->Unexpected, 0);
    Dialog.reset();
    Globals->Planner->Stop();
    Globals.reset();
  }

  void ShowWindow() {
    Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
  }

  // A new item of the type with the settings text.
  std::unique_ptr<TKvEventObject> NewEvent(const char* Caption, const std::string& Settings) {
    auto Event = FindEventType(Globals->EventTypes, Caption)->Create();
    Event->SetConfigString(Settings);
    return Event;
  }
  std::unique_ptr<TKvActionObject> NewAction(const char* Caption, const std::string& Settings) {
    auto Action = FindActionType(Globals->ActionTypes, Caption)->Create();
    Action->SetConfigString(Settings);
    return Action;
  }
  // Events rows of Countdowns of these hours.
  void SetCountdowns(const std::vector<int>& Hours) {
    TKvEvents Events;
    for (int H : Hours)
      Events.push_back(NewEvent("Countdown", "TIME=" + std::to_string(H) + ":00:00;"));
    Main->SetEvents(Events);
  }

  std::string Settings(QTreeWidget* List, int Row) const {
    return List->topLevelItem(Row)->data(0, Qt::UserRole).toByteArray().toStdString();
  }
  // Every row's visible texts and settings text, for "nothing changed" checks.
  std::vector<std::string> Snapshot(QTreeWidget* List) const {
    std::vector<std::string> Rows;
    for (int I = 0; I < List->topLevelItemCount(); ++I) {
      std::string Row;
      for (int C = 0; C < List->columnCount(); ++C)
        Row += List->topLevelItem(I)->text(C).toStdString() + "|";
      Rows.push_back(Row + Settings(List, I));
    }
    return Rows;
  }
  // The hours of the Countdown rows, in row order.
  std::vector<int> Hours() const {
    std::vector<int> Result;
    for (int I = 0; I < LV_Events->topLevelItemCount(); ++I) {
      const std::string S = Settings(LV_Events, I);
      Result.push_back(std::stoi(S.substr(S.find('=') + 1)));
    }
    return Result;
  }
  int Selected(QTreeWidget* List) const {
    const auto Items = List->selectedItems();
    return Items.isEmpty() ? -1 : List->indexOfTopLevelItem(Items.first());
  }
  // The focus back on the list after a dialog: a window manager activates the main window
  // again, the test platform leaves the hidden dialog active.
  void Refocus(QTreeWidget* List) {
    QApplication::setActiveWindow(Main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
    List->setFocus();
  }
  // What the window system delivers for a double click.
  static void DoubleClick(QTreeWidget* List, QPoint At) {
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, At);
    QTest::mousePress(List->viewport(), Qt::LeftButton, {}, At);
    QTest::mouseDClick(List->viewport(), Qt::LeftButton, {}, At);
    QTest::mouseRelease(List->viewport(), Qt::LeftButton, {}, At);
  }
  void Select(QTreeWidget* List, int Row) {
    if (Row < 0)
      List->clearSelection();
    else
      List->setCurrentItem(List->topLevelItem(Row));
  }
};

TEST_F(TProjectLists, TheSixOperationsRoundTripAProject) {
  // Logic: the number each entry carries; an unknown one raises and changes nothing.
  const char* Names[] = {"ALL", "AND", "OR", "1BY1"};
  for (int Logic = 3; Logic >= 0; --Logic) {
    Main->SetLogic(static_cast<TKvLogic>(Logic));
    EXPECT_EQ(Main->GetLogic(), Logic);
    EXPECT_EQ(CB_Logic->currentText(), Names[Logic]);
  }
  Main->SetLogic(lgOneByOne);
  try {
    Main->SetLogic(static_cast<TKvLogic>(4));
    ADD_FAILURE();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Unknown logic selected: 4");
  }
  EXPECT_EQ(Main->GetLogic(), lgOneByOne);

  // Rows carry texts only: two of one type keep their own settings, and a running event
  // shows its status.
  TKvEvents Events;
  Events.push_back(NewEvent("Countdown", "TIME=1:00:00;"));
  Events.push_back(nullptr);
  Events.push_back(NewEvent("On Time", "TIME=21:45:00;"));
  Events.push_back(NewEvent("Countdown", "TIME=2:30:00;"));
  Events[3]->Start();
  Main->SetEvents(Events);
  ASSERT_EQ(LV_Events->topLevelItemCount(), 3);
  EXPECT_EQ(LV_Events->columnCount(), 3);
  const TKvEventObject* Made[] = {Events[0].get(), Events[2].get(), Events[3].get()};
  for (int I = 0; I < 3; ++I) {
    const QTreeWidgetItem* Row = LV_Events->topLevelItem(I);
    EXPECT_EQ(Row->text(0).toStdString(), Made[I]->Caption);
    EXPECT_EQ(Row->text(1).toStdString(), Made[I]->GetDescription());
    EXPECT_EQ(Row->text(2).toStdString(), Made[I]->GetStatus());
    EXPECT_EQ(Settings(LV_Events, I), Made[I]->GetConfigString());
  }
  EXPECT_FALSE(LV_Events->topLevelItem(2)->text(2).isEmpty());
  EXPECT_TRUE(Panel_AddEvent->isHidden());
  Events[3]->Stop();
  // As the planner's stop report does.
  LV_Events->topLevelItem(2)->setText(2, "");

  TKvActions Actions;
  Actions.push_back(NewAction("Lock Workstation", ""));
  Actions.push_back(NewAction("Shutdown", "FORCE=1;"));
  Main->SetActions(Actions);
  ASSERT_EQ(LV_Actions->topLevelItemCount(), 2);
  EXPECT_EQ(LV_Actions->topLevelItem(1)->text(1).toStdString(), Actions[1]->GetDescription());
  EXPECT_TRUE(Panel_AddAction->isHidden());

  // An index past the end appends; no item adds nothing.
  EXPECT_EQ(Access().AddActionItem(Actions[0].get(), 99), 2);
  EXPECT_EQ(Access().AddActionItem(nullptr, 0), -1);
  EXPECT_EQ(Access().AddActionItem(Actions[1].get(), 0), 0);
  ASSERT_EQ(LV_Actions->topLevelItemCount(), 4);
  Access().DeleteActionItem(4);
  Access().DeleteActionItem(-1);
  Access().DeleteActionItem(3);
  Access().DeleteActionItem(0);
  ASSERT_EQ(LV_Actions->topLevelItemCount(), 2);

  // Out come new, independent clones; a row of no known type is left out.
  LV_Events->addTopLevelItem(new QTreeWidgetItem(QStringList{"No Such Type", "x"}));
  EXPECT_EQ(Access().GetEventItem(3), nullptr);
  EXPECT_EQ(Access().GetEventItem(-1), nullptr);
  EXPECT_EQ(Access().GetEventItem(4), nullptr);
  TKvEvents Got;
  Got.push_back(NewEvent("Countdown", ""));
  Main->GetEvents(Got);
  ASSERT_EQ(Got.size(), 3u);
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(Got[I]->Caption, Made[I]->Caption);
    EXPECT_EQ(Got[I]->GetConfigString(), Made[I]->GetConfigString());
    EXPECT_FALSE(Got[I]->Active);
    for (const auto& Prototype : Globals->EventTypes)
      EXPECT_NE(Got[I].get(), Prototype.get());
  }
  EXPECT_NE(Got[0].get(), Got[2].get());
  TKvActions GotActions;
  Main->GetActions(GotActions);
  ASSERT_EQ(GotActions.size(), 2u);
  EXPECT_EQ(GotActions[0]->GetConfigString(), "");
  EXPECT_EQ(GotActions[1]->GetConfigString(), Actions[1]->GetConfigString());

  // The presets go through the same operations: saved, emptied by New Project, loaded back.
  Access().DeleteEventItem(3);
  const auto EventRows = Snapshot(LV_Events);
  const auto ActionRows = Snapshot(LV_Actions);
  Access().SaveDefaultPreset();
  EXPECT_TRUE(fs::exists(Config.Path / "Presets" / "[default].kvp"));
  Choose("MI_NewProject");
  EXPECT_EQ(LV_Events->topLevelItemCount(), 0);
  EXPECT_EQ(LV_Actions->topLevelItemCount(), 0);
  EXPECT_FALSE(Panel_AddEvent->isHidden());
  EXPECT_FALSE(Panel_AddAction->isHidden());
  EXPECT_EQ(Main->GetLogic(), lgOneByOne);
  Main->SetLogic(lgAll);
  Main->GetEvents(Got);
  EXPECT_TRUE(Got.empty());
  Access().LoadDefaultPreset();
  EXPECT_EQ(Main->GetLogic(), lgOneByOne);
  EXPECT_EQ(Snapshot(LV_Events), EventRows);
  EXPECT_EQ(Snapshot(LV_Actions), ActionRows);

  IKvProjectHost& Host = Main->ProjectHost();
  EXPECT_EQ(Host.GetEvents().size(), 3u);
  Host.SetActions({});
  EXPECT_EQ(LV_Actions->topLevelItemCount(), 0);
  EXPECT_TRUE(Panel_AddAction->isHidden());
  EXPECT_TRUE(Reporter.Reports.empty());
}

TEST_F(TProjectLists, AddingStartsFromTheEditorsLastValuesAndOnlyAddCounts) {
  Dialog->Expect([](TForm_Items& F) {
    EXPECT_EQ(F.windowTitle(), "Add Event");
    EXPECT_EQ(F.GetSelectedCaption(), "Countdown");
    Field(F, "Edit_Hours")->setText("4");
    F.BitBtn_Save->click();
  });
  Choose("MI_AddEvent");
  ASSERT_EQ(LV_Events->topLevelItemCount(), 1);
  EXPECT_EQ(Settings(LV_Events, 0), "TIME=4:00:00;");
  EXPECT_EQ(Selected(LV_Events), -1);
  EXPECT_TRUE(Panel_AddEvent->isHidden());

  // Cancelled in every way: the list stays, the editor keeps what was typed for the next add.
  const std::vector<std::function<void(TForm_Items&)>> Cancels = {
      [](TForm_Items& F) { F.BitBtn_Cancel->click(); },
      [](TForm_Items& F) { F.close(); },
      [](TForm_Items& F) {
        QLineEdit* Edit = Field(F, "Edit_Hours");
        Edit->setFocus();
        QTest::keyClick(Edit, Qt::Key_Escape);
      },
  };
  std::string Typed = "4";
  for (std::size_t I = 0; I < Cancels.size(); ++I) {
    SCOPED_TRACE(I);
    Dialog->Expect([&](TForm_Items& F) {
      EXPECT_TRUE(QTest::qWaitForWindowActive(&F));
      EXPECT_EQ(Field(F, "Edit_Hours")->text().toStdString(), Typed);
      Typed = std::to_string(10 + I);
      Field(F, "Edit_Hours")->setText(QString::fromStdString(Typed));
      Cancels[I](F);
    });
    Choose("MI_AddEvent");
    EXPECT_EQ(LV_Events->topLevelItemCount(), 1);
  }

  // The action side, with a type that has no editor.
  Dialog->Expect([](TForm_Items& F) {
    EXPECT_EQ(F.windowTitle(), "Add Action");
    F.SelectCaption("Lock Workstation");
    F.BitBtn_Save->click();
  });
  Choose("MI_AddAction");
  ASSERT_EQ(LV_Actions->topLevelItemCount(), 1);
  EXPECT_EQ(LV_Actions->topLevelItem(0)->text(0), "Lock Workstation");
  EXPECT_EQ(Settings(LV_Actions, 0), "");
  EXPECT_EQ(Dialog->Shown, 5);
}

TEST_F(TProjectLists, EditingLoadsTheRowFirstAndRebuildsItInPlace) {
  SetCountdowns({1, 5, 2});
  // The prototype's editor shows other values, left by an earlier add.
  Dialog->Expect([](TForm_Items& F) {
    Field(F, "Edit_Hours")->setText("9");
    F.close();
  });
  Choose("MI_AddEvent");

  for (int Row : {2, 0}) {
    SCOPED_TRACE(Row);
    Select(LV_Events, Row);
    const int Before = Hours()[Row];
    Dialog->Expect([&](TForm_Items& F) {
      EXPECT_EQ(F.windowTitle(), "Edit Event");
      EXPECT_EQ(F.BitBtn_Save->text(), "Save");
      EXPECT_FALSE(F.ComboBox_Items->isEnabled());
      EXPECT_EQ(Field(F, "Edit_Hours")->text().toInt(), Before);
      Field(F, "Edit_Hours")->setText("7");
      F.BitBtn_Save->click();
    });
    Choose("MI_EventsEdit");
    EXPECT_EQ(Hours()[Row], 7);
    EXPECT_EQ(LV_Events->topLevelItemCount(), 3);
    EXPECT_EQ(Selected(LV_Events), -1);
  }
  EXPECT_EQ(Hours(), (std::vector<int>{7, 5, 7}));

  // Cancelling, however it is done, leaves every row exactly as it was.
  const auto Rows = Snapshot(LV_Events);
  const std::vector<std::function<void(TForm_Items&)>> Cancels = {
      [](TForm_Items& F) { F.BitBtn_Cancel->click(); },
      [](TForm_Items& F) { F.close(); },
      [](TForm_Items& F) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(&F));
        QLineEdit* Edit = Field(F, "Edit_Mins");
        Edit->setFocus();
        QTest::keyClick(Edit, Qt::Key_Escape);
      },
  };
  for (const auto& Cancel : Cancels) {
    Select(LV_Events, 1);
    Dialog->Expect([&](TForm_Items& F) {
      Field(F, "Edit_Hours")->setText("8");
      Cancel(F);
    });
    Choose("MI_EventsEdit");
    EXPECT_EQ(Snapshot(LV_Events), Rows);
  }

  // The action side.
  TKvActions Actions;
  Actions.push_back(NewAction("Lock Workstation", ""));
  Actions.push_back(NewAction("Shutdown", "FORCE=0;"));
  Main->SetActions(Actions);
  Select(LV_Actions, 1);
  Dialog->Expect([](TForm_Items& F) {
    EXPECT_EQ(F.windowTitle(), "Edit Action");
    auto* Force = F.GroupBox_Config->findChild<QCheckBox*>("CheckBox_Force");
    ASSERT_NE(Force, nullptr);
    EXPECT_FALSE(Force->isChecked());
    Force->setChecked(true);
    F.BitBtn_Save->click();
  });
  Choose("MI_ActionsEdit");
  EXPECT_EQ(LV_Actions->topLevelItem(1)->text(0), "Shutdown");
  EXPECT_EQ(Settings(LV_Actions, 1), NewAction("Shutdown", "FORCE=1;")->GetConfigString());
  EXPECT_EQ(LV_Actions->topLevelItem(1)->text(1).toStdString(),
            NewAction("Shutdown", "FORCE=1;")->GetDescription());
  EXPECT_EQ(LV_Actions->topLevelItem(0)->text(0), "Lock Workstation");
  EXPECT_EQ(Dialog->Shown, 7);
}

TEST_F(TProjectLists, AnEditGoesToItsRowOrNowhereWhenTheProjectChangedMeanwhile) {
  struct TCase {
    const char* Name;
    // Runs while the dialog for row 1 is open, as requests served by its loop would.
    std::function<void(TProjectLists&)> Meanwhile;
    std::vector<int> After;
  };
  const TCase Cases[] = {
      {"nothing", [](TProjectLists&) {}, {1, 7, 3}},
      {"a project loaded",
       [](TProjectLists& T) {
         T.SetCountdowns({4, 5});
       },
       {4, 5}},
      {"its row removed", [](TProjectLists& T) { T.Access().DeleteEventItem(1); }, {1, 3}},
      {"its row moved", [](TProjectLists& T) { ListViewMoveItem(T.LV_Events, 1, 2); }, {1, 3, 7}},
      {"a new project", [](TProjectLists& T) { T.Choose("MI_NewProject"); }, {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    SetCountdowns({1, 2, 3});
    Select(LV_Events, 1);
    Dialog->Expect([&](TForm_Items& F) {
      Field(F, "Edit_Hours")->setText("7");
      Case.Meanwhile(*this);
      F.BitBtn_Save->click();
    });
    Choose("MI_EventsEdit");
    EXPECT_EQ(Hours(), Case.After);
  }
}

TEST_F(TProjectLists, RemovingAndMovingByButtonsAndKeys) {
  ShowWindow();
  struct TCase {
    int Select;
    const char* Command;  // Remove, Up, Down
    std::vector<int> After;
    int SelectedAfter;
  };
  const TCase Cases[] = {
      {-1, "Remove", {1, 2, 3}, -1}, {-1, "Up", {1, 2, 3}, -1}, {-1, "Down", {1, 2, 3}, -1},
      {0, "Up", {1, 2, 3}, 0},       {2, "Down", {1, 2, 3}, 2}, {1, "Up", {2, 1, 3}, 0},
      {1, "Down", {1, 3, 2}, 2},     {0, "Down", {2, 1, 3}, 1}, {2, "Up", {1, 3, 2}, 1},
      {0, "Remove", {2, 3}, -1},     {2, "Remove", {1, 2}, -1}, {1, "Remove", {1, 3}, -1},
  };
  for (bool ByKey : {false, true}) {
    for (const TCase& Case : Cases) {
      SCOPED_TRACE(std::string(Case.Command) + " at " + std::to_string(Case.Select) +
                   (ByKey ? " by key" : " by button"));
      SetCountdowns({1, 2, 3});
      Select(LV_Events, Case.Select);
      const std::string Command = Case.Command;
      if (ByKey) {
        LV_Events->setFocus();
        if (Command == "Remove")
          QTest::keyClick(LV_Events, Qt::Key_Delete);
        else
          QTest::keyClick(LV_Events, Command == "Up" ? Qt::Key_Up : Qt::Key_Down,
                          Qt::ControlModifier);
      } else {
        QToolButton* Pressed = Command == "Remove" ? Button("SB_EventRemove")
                               : Command == "Up"   ? Button("SB_EventUp")
                                                   : Button("SB_EventDown");
        Pressed->click();
      }
      EXPECT_EQ(Hours(), Case.After);
      EXPECT_EQ(Selected(LV_Events), Case.SelectedAfter);
    }
  }

  // Remove All empties the list at once; the hint comes back only with New Project.
  SetCountdowns({1, 2});
  LV_Events->setFocus();
  QTest::keyClick(LV_Events, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(LV_Events->topLevelItemCount(), 0);
  EXPECT_TRUE(Panel_AddEvent->isHidden());

  // The keys belong to the list with the focus.
  SetCountdowns({1, 2});
  LV_Actions->setFocus();
  QTest::keyClick(LV_Actions, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(LV_Events->topLevelItemCount(), 2);

  // While the planner runs the menus' keys are gone.
  Access().SetListMenusAvailable(false);
  EXPECT_EQ(LV_Events->contextMenuPolicy(), Qt::NoContextMenu);
  Select(LV_Events, 0);
  LV_Events->setFocus();
  QTest::keyClick(LV_Events, Qt::Key_Delete);
  EXPECT_EQ(LV_Events->topLevelItemCount(), 2);
  Access().SetListMenusAvailable(true);
  QTest::keyClick(LV_Events, Qt::Key_Delete);
  EXPECT_EQ(LV_Events->topLevelItemCount(), 1);

  // Action side, the last row.
  TKvActions Actions;
  Actions.push_back(NewAction("Lock Workstation", ""));
  Actions.push_back(NewAction("Shutdown", ""));
  Main->SetActions(Actions);
  Select(LV_Actions, 1);
  Button("SB_ActionDown")->click();
  EXPECT_EQ(LV_Actions->topLevelItem(1)->text(0), "Shutdown");
  Button("SB_ActionUp")->click();
  EXPECT_EQ(LV_Actions->topLevelItem(0)->text(0), "Shutdown");
  EXPECT_EQ(Selected(LV_Actions), 0);
  Button("SB_ActionRemove")->click();
  ASSERT_EQ(LV_Actions->topLevelItemCount(), 1);
  EXPECT_EQ(LV_Actions->topLevelItem(0)->text(0), "Lock Workstation");
}

TEST_F(TProjectLists, KeysAndMenusOpenTheDialog) {
  ShowWindow();
  SetCountdowns({1, 2});
  QTreeWidget* List = LV_Events;

  // Enter edits the selected row; without a selection nothing opens.
  List->setFocus();
  Select(List, 1);
  Dialog->Expect([](TForm_Items& F) {
    EXPECT_EQ(F.windowTitle(), "Edit Event");
    EXPECT_EQ(Field(F, "Edit_Hours")->text(), "2");
    F.close();
  });
  QTest::keyClick(List, Qt::Key_Return);
  EXPECT_EQ(Dialog->Shown, 1);
  Refocus(List);
  Select(List, -1);
  QTest::keyClick(List, Qt::Key_Return);
  EXPECT_EQ(Dialog->Shown, 1);

  Dialog->Expect([](TForm_Items& F) {
    EXPECT_EQ(F.windowTitle(), "Add Event");
    F.close();
  });
  QTest::keyClick(List, Qt::Key_Insert);
  EXPECT_EQ(Dialog->Shown, 2);

  // The menu's Edit follows the selection when the menu opens.
  emit PM_Events->aboutToShow();
  EXPECT_FALSE(MI_EventsEdit->isEnabled());
  Select(List, 0);
  emit PM_Events->aboutToShow();
  EXPECT_TRUE(MI_EventsEdit->isEnabled());
  QStringList Texts;
  for (QAction* Item : PM_Events->actions())
    Texts << (Item->isSeparator() ? "-" : Item->text());
  EXPECT_EQ(Texts.join(","), "Add New,Edit,Remove,Remove All,-,Move Up,Move Down");
}

TEST_F(TProjectLists, TheMouseOpensTheDialogAsTheListShows) {
  ShowWindow();
  QTreeWidget* List = LV_Events;
  const QPoint Empty(20, List->viewport()->height() - 5);

  // With the hint showing, a click anywhere in the list adds.
  ASSERT_FALSE(Panel_AddEvent->isHidden());
  Dialog->Expect([](TForm_Items& F) {
    EXPECT_EQ(F.windowTitle(), "Add Event");
    F.close();
  });
  QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, Panel_AddEvent->geometry().center());
  TDialogDriver::Settle();
  EXPECT_EQ(Dialog->Shown, 1);

  // With rows: a click does nothing, a double click on a row edits it, below the rows adds.
  SetCountdowns({6});
  const QPoint OnRow = List->visualItemRect(List->topLevelItem(0)).center();
  ASSERT_EQ(List->itemAt(Empty), nullptr);
  QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, Empty);
  TDialogDriver::Settle();
  EXPECT_EQ(Dialog->Shown, 1);

  Dialog->Expect([](TForm_Items& F) {
    EXPECT_EQ(F.windowTitle(), "Edit Event");
    EXPECT_EQ(Field(F, "Edit_Hours")->text(), "6");
    F.close();
  });
  DoubleClick(List, OnRow);
  TDialogDriver::Settle();
  EXPECT_EQ(Dialog->Shown, 2);

  Select(List, 0);
  Dialog->Expect([](TForm_Items& F) {
    EXPECT_EQ(F.windowTitle(), "Add Event");
    F.close();
  });
  DoubleClick(List, Empty);
  TDialogDriver::Settle();
  EXPECT_EQ(Dialog->Shown, 3);
  EXPECT_EQ(Selected(List), -1);

  // While the planner runs a double click does nothing.
  TKvEvents Events;
  Main->GetEvents(Events);
  Globals->Planner->SetEvents(std::move(Events));
  Globals->Planner->Start();
  ASSERT_TRUE(Globals->Planner->IsRunning());
  DoubleClick(List, OnRow);
  DoubleClick(List, Empty);
  TDialogDriver::Settle();
  EXPECT_EQ(Dialog->Shown, 3);
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs the program outside the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
