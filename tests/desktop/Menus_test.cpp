// The main window's menus on the fake message loop: the menu bar and the tray menu, the presets
// to load and Save As, the tray's actions, shortcut files, the addresses and files opened, and
// the dialogs and boxes the items show.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/KorvaneApp.h"
#include "desktop/MyConfig.h"
#include "desktop/dialogs/AboutForm.h"
#include "desktop/dialogs/OptionsForm.h"
#include "desktop/mainwindow/MainForm.h"
#include "desktop/mainwindow/MyTrayIcon.h"
#include "engine/MyPresets.h"
#include "kit/DBusRig.h"
#include "kit/FakeItems.h"
#include "kit/FakeMessageLoop.h"
#include "kit/Files.h"
#include "kit/MainFormAccess.h"
#include "kit/NullTray.h"
#include "kit/QtWait.h"
#include "kit/RecordingReporter.h"
#include "kit/TempEnv.h"
#include "platform/IniFile.h"

namespace {

// Runs the main window's menus against real Qt widgets but with fakes around them: one fake loop,
// fake event and action types, and hooks that record boxes and opened files instead of showing
// them. main prepares private folders and the single QApplication, then each test's SetUp empties
// the config folder and builds a new TKorvaneGlobals with its window. A test triggers items by
// object name and compares the recorded boxes, openings and journal with the planner's state, the
// menus and the files on disk. The application object, the settings and the config folder are
// shared by the whole process, so SetUp and TearDown have to reset them around each test.
std::string ConfigPath;

// An action type whose new actions carry a label of their own, so the journal tells them apart.
class TLabelledAction : public TFakeAction {
 public:
  TLabelledAction(const TKvContext& Context, TFakeWorld& AWorld, std::string ID,
                  std::string Caption, bool Direct, std::string ALabel)
      : TFakeAction(Context, AWorld, std::move(ID), std::move(Caption), Direct),
        OwnWorld(AWorld),
        Label(std::move(ALabel)) {
    // The name is what the journal shows, so an action made from the "rnd" type is found as "exec
    // rnd".
    Name = Label;
  }
  std::unique_ptr<TKvActionObject> Create() const override {
    // Passes on every constructor argument, so the new action has the same label and writes to the
    // same world as its type.
    return std::make_unique<TLabelledAction>(Context, OwnWorld, ID, Caption, CanRunDirectly, Label);
  }

 private:
  // Kept for Create. The world must outlive the actions, which the fixture grants by declaring
  // World before G.
  TFakeWorld& OwnWorld;
  std::string Label;
};

// The words of an Exec value as a launcher reads them: the string escapes, then the quoting,
// then doubled percent signs. {"<unreadable>"} when the value breaks the rules.
std::vector<std::string> ExecWords(const std::string& Value) {
  // One marker word that no expected argument list equals, so a broken value shows up plainly in
  // the failing comparison.
  const std::vector<std::string> Bad{"<unreadable>"};
  // The string escapes are undone over the whole value before any quoting is looked at, because
  // the quoting has backslashes of its own. For the name $HOME the file holds "\\$HOME" in quotes;
  // this pass leaves "\$HOME", and the quote loop below then gives $HOME.
  std::string Plain;
  for (std::size_t I = 0; I < Value.size(); ++I) {
    if (Value[I] != '\\') {
      Plain += Value[I];
      continue;
    }
    // A backslash as the last character escapes nothing, so the value is refused.
    if (++I == Value.size())
      return Bad;
    const std::string From = "snrt\\", To = " \n\r\t\\";
    // The two strings run in parallel: the place of the letter in From picks the character in To,
    // so "s" at 0 gives a blank and the backslash at 4 gives itself.
    const std::size_t K = From.find(Value[I]);
    if (K == std::string::npos)
      return Bad;
    Plain += To[K];
  }
  std::vector<std::string> Words;
  std::size_t I = 0;
  while (I < Plain.size()) {
    // Blanks between words are skipped one by one, so several in a row make no empty word; only a
    // quoted "" does.
    if (Plain[I] == ' ') {
      ++I;
      continue;
    }
    std::string Word;
    // A quote opens a quoted word only as its first character; later in a bare word it makes the
    // value unreadable.
    if (Plain[I] == '"') {
      for (++I; I < Plain.size() && Plain[I] != '"'; ++I) {
        if (Plain[I] == '\\') {
          // Inside quotes a backslash may stand only before a double quote, a backtick, a dollar
          // sign or another backslash.
          if (++I == Plain.size() || std::string("\"`$\\").find(Plain[I]) == std::string::npos)
            return Bad;
        }
        Word += Plain[I];
      }
      // The loop stops at the closing quote or at the end of the text. The comparison tells the
      // two apart, and the increment steps over the quote.
      if (I++ == Plain.size())
        return Bad;
    } else {
      for (; I < Plain.size() && Plain[I] != ' '; ++I) {
        // These characters must not appear outside quotes, so R&D is accepted only if the writer
        // quoted it. An unquoted Fake Action would pass here but come out as two words, which the
        // callers' comparison catches.
        if (std::string("\t\n\"'\\><~|&;$*?#()`").find(Plain[I]) != std::string::npos)
          return Bad;
        Word += Plain[I];
      }
    }
    std::string Unpercented;
    for (std::size_t J = 0; J < Word.size(); ++J) {
      // Percent signs count only in pairs: "100%%" gives "100%", while a single one at the end or
      // before another character is refused. It is done per word, after unquoting.
      if (Word[J] == '%' && (++J == Word.size() || Word[J] != '%'))
        return Bad;
      Unpercented += Word[J];
    }
    Words.push_back(Unpercented);
  }
  return Words;
}

// Every value of Key in a desktop entry file.
std::vector<std::string> EntryValues(const std::string& Path, const std::string& Key) {
  // All matches are returned, so callers can tell a missing key from a repeated one. The "=" is
  // part of the match, so Name does not also take a line such as "Name[de]=...".
  std::vector<std::string> Values;
  std::istringstream In(ReadFile(Path));
  for (std::string Line; std::getline(In, Line);)
    if (Line.rfind(Key + "=", 0) == 0)
      Values.push_back(Line.substr(Key.size() + 1));
  return Values;
}

// Sorted because a directory iterator promises no order. Only the top level of Dir is listed, and
// Dir must exist or the iterator throws.
std::vector<std::string> FilesIn(const std::string& Dir) {
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir))
    Names.push_back(Entry.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

using TMenuBoxKind = TForm_Main::TTestAccess::TMenuBoxKind;

// A message box as the hook in SetUp received it, kept for comparison instead of being shown.
struct TBox {
  TMenuBoxKind Kind;
  std::string Text;
};

// Each test gets a whole program of its own. The window and menu pointers are borrowed from G and
// are dead once TearDown has reset it.
class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removes what an earlier test left, such as presets that this test's menus would list. The
    // folder itself stays, and main must have set ConfigPath by now.
    for (const auto& Entry : std::filesystem::directory_iterator(ConfigPath))
      std::filesystem::remove_all(Entry.path());
    // The settings are variables of the process, not members of G, so a new G alone would still
    // see the values of an earlier test.
    ResetSettingsToDefaults();
    TKorvaneGlobalsOptions Options;
    Options.Loop = &Loop;
    // The fake loop is the clock as well, so the program's time and its messages come from the
    // same object.
    Options.Clock = &Loop;
    Options.TrayBackend = std::make_unique<TNullTray>();
    Options.RegisterEditors = false;
    G = std::make_unique<TKorvaneGlobals>(Reporter, std::move(Options));
    G->Context.Ui = &Ui;
    // Only the fake types: nothing here may reach a real power operation.
    FreeActionList(G->ActionTypes);
    G->EventTypes.push_back(std::make_unique<TFakeEvent>(G->Context, World));
    // Three types for three cases: a plain one, one that cannot run directly and so must be
    // missing from the tray's actions and the links, and one with "&" in its caption. They are
    // registered before the window is created.
    G->ActionTypes.push_back(std::make_unique<TLabelledAction>(G->Context, World, "FakeAction",
                                                               "Fake Action", true, "direct"));
    G->ActionTypes.push_back(std::make_unique<TLabelledAction>(
        G->Context, World, "Indirect", "Indirect Action", false, "indirect"));
    G->ActionTypes.push_back(
        std::make_unique<TLabelledAction>(G->Context, World, "RnD", "R&D", true, "rnd"));
    // A failure here ends SetUp, and the framework then skips the test body, so no test runs with
    // the pointers below still null.
    ASSERT_TRUE(G->CreateWindows());
    Form = G->Form_Main.get();
    LV_Events = Child<QTreeWidget>(*Form, "LV_Events");
    PM_Tray = Child<QMenu>(*Form, "PM_Tray");
    MainMenu_File = Child<QMenu>(*Form, "MainMenu_File");
    MainMenu_Options = Child<QMenu>(*Form, "MainMenu_Options");
    MainMenu_Presets = Child<QMenu>(*Form, "MainMenu_Presets");
    MainMenu_Help = Child<QMenu>(*Form, "MainMenu_Help");
    MI_Load = Child<QMenu>(*Form, "MI_Load");
    MenuItem_Actions = Child<QMenu>(*Form, "MenuItem_Actions");
    MI_Browse = Child<QAction>(*Form, "MI_Browse");
    MenuItem_Start = Child<QAction>(*Form, "MenuItem_Start");
    MenuItem_Stop = Child<QAction>(*Form, "MenuItem_Stop");
    MI_Now = Child<QAction>(*Form, "MI_Now");
    // A real box would wait for a click and hold up the test. The hook notes kind and text and
    // returns at once.
    Access().MenuDialogs().MessageBox = [this](TMenuBoxKind Kind, const std::string& Text) {
      Boxes.push_back({Kind, Text});
    };
    // Returning true reports the opening as successful, so a box that appears afterwards comes
    // from the program's own checks.
    Access().MenuDialogs().OpenWithWarning = [this](const std::string& FileName) {
      Opened.push_back(FileName);
      return true;
    };
    // Folders go into the same list as files and addresses, so one comparison covers all that was
    // opened, in order.
    Access().MenuDialogs().OpenFolder = [this](const std::string& Dir) {
      Opened.push_back(Dir);
      return true;
    };
    // Tests start with the window visible and the work queued by showing it already done.
    Form->ShowMainForm();
    Loop.runUntilIdle();
  }

  void TearDown() override {
    // Has to be asked before G is destroyed, as the planner goes with it.
    const bool Closed = G->Planner->IsAborted();
    G.reset();
    ResetSettingsToDefaults();
    if (Closed) {
      // Until a loop has run again after the way out, every modal loop would return at once.
      QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
      // The timer is queued first, so this loop starts, serves it and returns. Without the timer
      // exec would not come back.
      QCoreApplication::exec();
    }
  }

  // A preset file whose one event is named after Label.
  void WritePresetFile(const std::string& Name, const std::string& Label) {
    // The file is written by the program's own WritePreset, so it has the format that loading
    // expects. The menu does not learn of it: a test triggers MI_Rescan to have it listed.
    TKvEvents Events;
    auto Event = std::make_unique<TFakeEvent>(G->Context, World);
    Event->Name = Label;
    Events.push_back(std::move(Event));
    TIniFile Ini;
    WritePreset(Ini, lgAll, Events, {});
    TKvDiskPresetFiles Files;
    // The presets folder may not exist yet, since SetUp has emptied the config folder, so it is
    // made before saving.
    Files.ForceDirectories(G->PresetsDir);
    Files.SaveIni(Ini, Form->Presets().PresetFileName(Name));
  }

  // The search goes down through the window's children, so items of submenus are found too. The
  // result is null for an unknown name, and callers use it unchecked, so Name must match an object
  // name in the window.
  QAction* Item(const char* Name) const { return Form->findChild<QAction*>(Name); }
  // A short-lived view made for each call. The hooks assigned through it belong to the window and
  // stay after it is gone.
  TForm_Main::TTestAccess Access() const { return {*Form}; }
  TForm_Options* OptionsDialog() const { return Child<TForm_Options>(*Form, "Form_Options"); }
  // The texts are as Qt holds them, where "&&" stands for one visible "&": the preset "Night &
  // Day" is expected as "Night && Day".
  std::vector<std::string> Captions(const QMenu* Menu) const {
    std::vector<std::string> Out;
    for (const QAction* A : Menu->actions())
      Out.push_back(A->text().toStdString());
    return Out;
  }
  // The event row the loaded preset brought, or "" for none.
  std::string FirstEventRow() const {
    // Column 1 carries the event's text with "fake " in front, so a preset written with the label
    // "one" reads "fake one".
    const QTreeWidgetItem* Row = LV_Events->topLevelItem(0);
    return Row == nullptr ? "" : Row->text(1).toStdString();
  }
  void AddEventRow(const std::string& Name) {
    // The event lives only for this call; just the row it leads to remains. The same goes for the
    // action in AddActionRow.
    TFakeEvent Event(G->Context, World);
    Event.Name = Name;
    Access().AddEventItem(&Event, -1);
  }
  void AddActionRow(const std::string& Name) {
    TFakeAction Action(G->Context, World);
    Action.Name = Name;
    Access().AddActionItem(&Action, -1);
  }

  // The order of the members matters: G is given pointers or references to Reporter, Loop, World
  // and Ui, and members are destroyed in reverse order, so these four must stand before it.
  TRecordingReporter Reporter;
  TFakeMessageLoop Loop{&Reporter};
  TFakeWorld World;
  TFakeUiPort Ui;
  std::unique_ptr<TKorvaneGlobals> G;
  // Owned by G; null until SetUp has created the windows.
  TForm_Main* Form = nullptr;
  // The window's menus and controls, found by their names.
  QTreeWidget* LV_Events = nullptr;
  QMenu* PM_Tray = nullptr;
  QMenu* MainMenu_File = nullptr;
  QMenu* MainMenu_Options = nullptr;
  QMenu* MainMenu_Presets = nullptr;
  QMenu* MainMenu_Help = nullptr;
  QMenu* MI_Load = nullptr;
  QMenu* MenuItem_Actions = nullptr;
  QAction* MI_Browse = nullptr;
  QAction* MenuItem_Start = nullptr;
  QAction* MenuItem_Stop = nullptr;
  QAction* MI_Now = nullptr;
  // Grows with each box until a test clears it, so tests that go through several cases empty it
  // between them.
  std::vector<TBox> Boxes;
  std::vector<std::string> Opened;
};

// ---------------------------------------------------------------------------------------------
// The menus themselves

// Each item as "caption [keys]", a separator as "-", a submenu as "caption >".
std::string Layout(const QMenu* Menu) {
  // The whole menu becomes one string, so a moved item, a lost separator or a changed key all show
  // in a single comparison. "E&xit" with Alt+F4 gives "E&xit [Alt+F4]".
  std::string Out;
  for (const QAction* A : Menu->actions()) {
    std::string Entry;
    if (A->isSeparator())
      Entry = "-";
    else if (A->menu() != nullptr)
      Entry = A->text().toStdString() + " >";
    else
      Entry = A->text().toStdString();
    if (!A->shortcut().isEmpty())
      Entry += " [" + A->shortcut().toString().toStdString() + "]";
    Out += (Out.empty() ? "" : " | ") + Entry;
  }
  return Out;
}

TEST_F(Menus, TheMenuBarAndTheTrayMenuHoldTheirItemsInOrder) {
  const QList<QAction*> Bar = Form->menuBar()->actions();
  // An ASSERT, because the loop below indexes four entries and must not run on a shorter bar.
  ASSERT_EQ(Bar.size(), 4);
  const std::pair<const char*, const char*> Expected[] = {
      {"&File",
       "&New Project [Ctrl+N] | - | Add &Event [F2] | Add &Action [F3] | - | E&xit [Alt+F4]"},
      {"Op&tions",
       "&Settings [F4] | - | &General | A&dvanced | &Web Interface | &Protection | - | "
       "Create Links to A&ctions | Create Links to P&resets | &Open Web Interface"},
      {"&Presets", "&Load > | Save &As [Ctrl+S] | - | &Browse | &Rescan"},
      {"&Help",
       "&Help (online) [F1] | &Forum (online) | &Donate (online) | - | &Version History | "
       "&About [Shift+F1]"},
  };
  for (int I = 0; I < 4; ++I) {
    EXPECT_EQ(Bar[I]->text().toStdString(), Expected[I].first);
    EXPECT_EQ(Layout(Bar[I]->menu()), Expected[I].second) << Expected[I].first;
  }
  EXPECT_EQ(
      Layout(PM_Tray),
      "&Start | S&top | &Now | &Actions > | - | &Options... | A&bout... | - | &Restore/Hide | "
      "E&xit");
}

// The letters marked in one menu (the bar, a menu, the tray menu) differ, and none of the bar's
// is a letter the window's buttons take with Alt.
TEST_F(Menus, MnemonicsDoNotClashWithinAMenu) {
  // Collects the character after each single "&", in lower case so that "S" and "s" count as the
  // same key.
  const auto Letters = [](const QList<QAction*>& Items) {
    std::vector<QChar> Marked;
    for (const QAction* A : Items) {
      const QString Text = A->text();
      for (qsizetype I = 0; I + 1 < Text.size(); ++I) {
        if (Text[I] != '&')
          continue;
        // "&&" is a literal ampersand and marks nothing.
        if (Text[I + 1] != '&')
          Marked.push_back(Text[I + 1].toLower());
        // Steps over the character just read. Without it the second "&" of "R&&D" would be taken
        // as marking the D.
        ++I;
      }
    }
    return Marked;
  };
  // Letters only compete within one open level, so the bar, the tray menu and each top menu are
  // compared apart, not together.
  std::vector<QList<QAction*>> Menus = {Form->menuBar()->actions(), PM_Tray->actions()};
  for (const QAction* Top : Form->menuBar()->actions())
    Menus.push_back(Top->menu()->actions());
  for (const auto& Items : Menus) {
    std::vector<QChar> Marked = Letters(Items);
    const std::size_t Count = Marked.size();
    std::sort(Marked.begin(), Marked.end());
    // unique only drops equal neighbours, hence the sort before it. Any letter used twice makes
    // the list shorter than Count.
    Marked.erase(std::unique(Marked.begin(), Marked.end()), Marked.end());
    EXPECT_EQ(Marked.size(), Count);
  }
  const std::vector<QChar> Bar = Letters(Form->menuBar()->actions());
  // Four titles and four marks; without this a bar that lost its marks would pass the checks
  // below.
  EXPECT_EQ(Bar.size(), 4u);
  for (const QPushButton* Button : Form->findChildren<QPushButton*>()) {
    const QString Text = Button->text();
    const qsizetype At = Text.indexOf('&');
    if (At >= 0 && At + 1 < Text.size()) {
      // Alt with a letter reaches both the bar and the buttons, so a letter used by both would be
      // ambiguous.
      EXPECT_EQ(std::count(Bar.begin(), Bar.end(), Text[At + 1].toLower()), 0)
          << Text.toStdString();
    }
  }
}

TEST_F(Menus, AltAndTheMarkedLetterOpenTheMenuAndTheLetterChoosesAnItem) {
  Form->show();
  // Keys with Alt are matched as shortcuts of the active window, so the first key waits until the
  // window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
  // The keys are the marked letters, not the first ones: "Op&tions" opens with T.
  const std::pair<Qt::Key, QMenu*> Bar[] = {{Qt::Key_F, MainMenu_File},
                                            {Qt::Key_T, MainMenu_Options},
                                            {Qt::Key_P, MainMenu_Presets},
                                            {Qt::Key_H, MainMenu_Help}};
  for (const auto& [Key, Menu] : Bar) {
    SCOPED_TRACE(Menu->title().toStdString());
    QTest::keyClick(Form, Key, Qt::AltModifier);
    // The init capture is needed because Menu is a structured binding, which a lambda cannot
    // capture directly in C++17.
    ASSERT_TRUE(QTest::qWaitFor([Menu = Menu] { return Menu->isVisible(); }));
    EXPECT_EQ(QApplication::activePopupWidget(), Menu);
    // Closed again before the next round, since an open popup takes the keyboard for itself.
    QTest::keyClick(Menu, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([Menu = Menu] { return !Menu->isVisible(); }));
  }
  // In the open menu the letter alone chooses: "&Rescan".
  int Rescans = 0;
  QObject::connect(Item("MI_Rescan"), &QAction::triggered, Form, [&] { ++Rescans; });
  QTest::keyClick(Form, Qt::Key_P, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return MainMenu_Presets->isVisible(); }));
  // Sent to the menu without Alt: while it is open, the bare letter is enough.
  QTest::keyClick(MainMenu_Presets, Qt::Key_R);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Rescans == 1; }));
  EXPECT_FALSE(MainMenu_Presets->isVisible());
  Form->hide();
}

TEST_F(Menus, TheTraysStartAndStopFollowTheRunningState) {
  AddEventRow("a");
  AddActionRow("x");
  // Puts the three items and the tray's default item in one string, such as "start - now default
  // Start" when idle. The text is copied first because remove changes the string in place.
  const auto State = [&] {
    return std::string(MenuItem_Start->isEnabled() ? "start" : "-") + " " +
           (MenuItem_Stop->isEnabled() ? "stop" : "-") + " " + (MI_Now->isEnabled() ? "now" : "-") +
           " default " +
           (PM_Tray->defaultAction()
                ? QString(PM_Tray->defaultAction()->text()).remove('&').toStdString()
                : "none");
  };
  EXPECT_EQ(State(), "start - now default Start");
  MenuItem_Start->trigger();
  EXPECT_EQ(G->Planner->State(), psMonitoring);
  EXPECT_EQ(State(), "- stop now default Stop");
  MenuItem_Stop->trigger();
  EXPECT_EQ(G->Planner->State(), psStopped);
  EXPECT_EQ(State(), "start - now default Start");
  // A run of the actions from the tray ends idle again.
  MI_Now->trigger();
  // The fake action ends within the trigger, so the journal and the idle state can be read
  // straight away.
  EXPECT_EQ(World.Count("exec x"), 1);
  EXPECT_EQ(State(), "start - now default Start");
}

// ---------------------------------------------------------------------------------------------
// Presets

TEST_F(Menus, WithoutPresetsLoadAndBrowseAreOff) {
  WritePresetFile("[default]", "default");
  Item("MI_Rescan")->trigger();
  // Only the default preset is on disk, and it does not count as one to load.
  EXPECT_TRUE(MI_Load->actions().empty());
  // A submenu is switched on and off through its menuAction, the entry it has in the parent menu.
  EXPECT_FALSE(MI_Load->menuAction()->isEnabled());
  EXPECT_FALSE(MI_Browse->isEnabled());
  // These two stay on because they are the ways to get a first preset into the menu.
  EXPECT_TRUE(Item("MI_SaveAs")->isEnabled());
  EXPECT_TRUE(Item("MI_Rescan")->isEnabled());

  WritePresetFile("one", "one");
  Item("MI_Rescan")->trigger();
  EXPECT_TRUE(MI_Load->menuAction()->isEnabled());
  EXPECT_TRUE(MI_Browse->isEnabled());
  MI_Browse->trigger();
  EXPECT_EQ(Opened, std::vector<std::string>{G->PresetsDir});
}

TEST_F(Menus, TheLoadMenuListsThePresetsSortedWithKeysForTheFirstNine) {
  // Twelve presets in no order, mixed case, one with "&" and blanks around it, and the
  // default preset, which is never listed.
  const std::vector<std::string> Names = {"kilo",   "Bravo", "echo",    "alpha",
                                          "Delta",  "golf",  "hotel",   "India",
                                          "juliet", " R&D ", "charlie", "Foxtrot"};
  for (const std::string& Name : Names)
    WritePresetFile(Name, "from " + Name);
  WritePresetFile("[default]", "default");
  Item("MI_Rescan")->trigger();

  // The order ignores case, so "alpha" stands before "Bravo", and the name starting with a blank
  // comes first. Only the "&" is changed, by doubling; the outer blanks are kept.
  EXPECT_EQ(Captions(MI_Load),
            (std::vector<std::string>{" R&&D ", "alpha", "Bravo", "charlie", "Delta", "echo",
                                      "Foxtrot", "golf", "hotel", "India", "juliet", "kilo"}));
  const QList<QAction*> Items = MI_Load->actions();
  for (int I = 0; I < Items.size(); ++I) {
    // The digit keys have consecutive codes: index 0 gets Ctrl+1, index 8 gets Ctrl+9, and from
    // index 9 on there is no key.
    const QKeySequence Key =
        I < 9 ? QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + I)) : QKeySequence();
    EXPECT_EQ(Items[I]->shortcut(), Key) << I;
  }

  // Ctrl+3 loads the third.
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
  QTest::keyClick(Form, Qt::Key_3, Qt::ControlModifier);
  EXPECT_EQ(Form->Presets().CurrentPreset(), "Bravo");
  EXPECT_EQ(FirstEventRow(), "fake from Bravo");

  // The name with "&" and blanks loads as it is listed.
  Items[0]->trigger();
  EXPECT_EQ(Form->Presets().CurrentPreset(), " R&D ");
  // Two blanks in the middle: one ends "from ", the other starts the name. A trimmed name would
  // lose the second.
  EXPECT_EQ(FirstEventRow(), "fake from  R&D ");
  EXPECT_TRUE(Boxes.empty());
  EXPECT_TRUE(Reporter.Reports.empty());
}

TEST_F(Menus, APresetIsNotLoadedWhileThePlannerRuns) {
  WritePresetFile("other", "other");
  Item("MI_Rescan")->trigger();
  AddEventRow("a");
  Access().BB_StartClick();
  ASSERT_EQ(G->Planner->State(), psMonitoring);

  // The item can still be chosen while the planner runs; the refusal comes as a box after the
  // choice.
  MI_Load->actions()[0]->trigger();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Kind, TMenuBoxKind::Warning);
  EXPECT_EQ(Boxes[0].Text, "Connot load preset while planner is running.");
  // The refusal changes nothing: the old row, the empty current preset and the monitoring are all
  // as before.
  EXPECT_EQ(FirstEventRow(), "fake a");
  EXPECT_EQ(Form->Presets().CurrentPreset(), "");
  EXPECT_EQ(G->Planner->State(), psMonitoring);
}

TEST_F(Menus, SaveAsWritesThePresetUnderTheTypedNameAndListsIt) {
  std::vector<std::string> Proposals;
  std::string Answer;
  bool Ok = false;
  // Name goes both ways: it comes in as the proposal, which is noted first, and goes out as the
  // typed answer. Ok plays the part of the dialog's OK or Cancel.
  Access().MenuDialogs().AskPresetName = [&](std::string& Name) {
    Proposals.push_back(Name);
    Name = Answer;
    return Ok;
  };
  AddEventRow("saved");

  // Cancel writes nothing.
  Answer = "ignored";
  Item("MI_SaveAs")->trigger();
  // The hook changed Name but returned false, so the typed name must be dropped.
  EXPECT_FALSE(std::filesystem::exists(Form->Presets().PresetFileName("ignored")));

  Ok = true;
  Answer = "Night & Day";
  Item("MI_SaveAs")->trigger();
  EXPECT_TRUE(std::filesystem::exists(Form->Presets().PresetFileName("Night & Day")));
  // No rescan was triggered: saving alone has to rebuild the menu.
  EXPECT_EQ(Captions(MI_Load), std::vector<std::string>{"Night && Day"});
  // The proposal is the preset last saved or loaded by name.
  Ok = false;
  Item("MI_SaveAs")->trigger();
  // The second proposal is still empty, which shows that the cancelled name did not become the
  // current preset.
  EXPECT_EQ(Proposals, (std::vector<std::string>{"", "", "Night & Day"}));

  // The saved project comes back.
  Form->SetEvents({});
  // The events were cleared just before, so the row can only come from the file.
  MI_Load->actions()[0]->trigger();
  EXPECT_EQ(FirstEventRow(), "fake saved");
  EXPECT_TRUE(Reporter.Reports.empty());
}

TEST_F(Menus, SaveAsOverAnExistingPresetRebuildsTheMenuWhateverTheAnswer) {
  WritePresetFile("taken", "old");
  Item("MI_Rescan")->trigger();
  // Added behind the menu's back: only a rebuild shows it.
  WritePresetFile("newcomer", "newcomer");
  Access().MenuDialogs().AskPresetName = [](std::string& Name) {
    Name = "taken";
    return true;
  };
  AddEventRow("new");
  QString Question;
  // Set before the trigger, because the trigger does not return until the question box is closed.
  OnNextModal([&](QWidget* Modal) {
    auto* Box = qobject_cast<QMessageBox*>(Modal);
    ASSERT_NE(Box, nullptr);
    Question = Box->text();
    Box->button(QMessageBox::No)->click();
  });
  Item("MI_SaveAs")->trigger();
  EXPECT_EQ(Question, "File already exists!\nOverwrite it?");
  EXPECT_EQ(Captions(MI_Load), (std::vector<std::string>{"newcomer", "taken"}));
  // Refused: the old file stays.
  Form->SetEvents({});
  // After the rebuild "newcomer" is at 0 and "taken" at 1. Loading it shows "old", not the "new"
  // row that was to be saved.
  MI_Load->actions()[1]->trigger();
  EXPECT_EQ(FirstEventRow(), "fake old");
}

// ---------------------------------------------------------------------------------------------
// The tray's actions

TEST_F(Menus, TheTrayActionsAreTheDirectlyRunnableTypesAndRunWhileMonitoring) {
  // "Indirect Action" is registered too but cannot run directly, so it is not offered.
  EXPECT_EQ(Captions(MenuItem_Actions), (std::vector<std::string>{"Fake Action", "R&&D"}));

  AddEventRow("a");
  Access().BB_StartClick();
  const QList<QAction*> Items = MenuItem_Actions->actions();
  Items[1]->trigger();
  Items[0]->trigger();
  EXPECT_EQ(World.Count("exec rnd"), 1);
  EXPECT_EQ(World.Count("exec direct"), 1);
  // A tray action runs beside the monitoring and does not stop it.
  EXPECT_EQ(G->Planner->State(), psMonitoring);
  EXPECT_TRUE(Reporter.Reports.empty());
}

TEST_F(Menus, ATrayActionChosenWhileTheActionsExecuteRunsAtOnce) {
  AddEventRow("a");
  AddActionRow("x");
  AddActionRow("y");
  std::string SeenDuring;
  // Runs in the middle of action x, so the trigger inside it arrives while the planner is still
  // executing its list.
  World.During["x"] = [&] {
    // The action's window is open and the tray menu is served.
    MenuItem_Actions->actions()[0]->trigger();
    SeenDuring = World.Take();
  };
  // Take empties the journal, so what is read during x begins with "exec x".
  World.Take();
  Access().BB_NowClick();
  // "free direct" comes before x has ended: the chosen action ran to its end and was released
  // inside the call.
  EXPECT_EQ(SeenDuring, "exec x, exec direct, free direct");
  const std::string After = World.Take();
  EXPECT_NE(After.find("exec y"), std::string::npos);
  // It was not put in the queue as well, so it does not run a second time after y.
  EXPECT_EQ(After.find("exec direct"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Shortcut files

class MenusLinks : public Menus {
 protected:
  // Adds to the base fixture a temporary folder for the shortcuts and a folder picker that answers
  // with Picked.
  void SetUp() override {
    Menus::SetUp();
    Folder = Temp.Path.string();
    // Picked is read at each call, so a test can change the answer between two triggers.
    Access().MenuDialogs().AskFolder = [this](const std::string& Title) {
      Titles.push_back(Title);
      return Picked;
    };
    Picked = Folder;
  }

  // The program and its arguments that a shortcut file runs; checked to be one clean entry.
  std::vector<std::string> Runs(const std::string& File) {
    const std::string Path = Folder + "/" + File;
    EXPECT_TRUE(std::filesystem::exists(Path)) << File;
    const auto Execs = EntryValues(Path, "Exec");
    EXPECT_EQ(Execs.size(), 1u) << File;
    // The comparison with a one-element list asks for exactly one Type line, not just for the
    // right value.
    EXPECT_EQ(EntryValues(Path, "Type"), std::vector<std::string>{"Application"}) << File;
    const auto Mode = std::filesystem::status(Path).permissions();
    EXPECT_NE(Mode & std::filesystem::perms::owner_exec, std::filesystem::perms::none) << File;
    // The checks above do not stop the function, so a file without an Exec line must be handled
    // here before Execs[0] is read.
    return Execs.empty() ? std::vector<std::string>{} : ExecWords(Execs[0]);
  }

  void Validate(const std::string& File) {
    // The validator is optional: on a machine without it this check passes silently, and Runs is
    // what remains.
    const QString Validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (Validator.isEmpty())
      return;
    QProcess P;
    P.start(Validator, {QString::fromStdString(Folder + "/" + File)});
    // The exit code means something only once the process has ended. On a timeout only this
    // function returns, not the test.
    ASSERT_TRUE(P.waitForFinished(10000));
    EXPECT_EQ(P.exitCode(), 0) << File << ": " << P.readAllStandardOutput().toStdString();
  }

  TTempDir Temp;
  std::string Folder;
  std::string Picked;
  std::vector<std::string> Titles;
};

TEST_F(MenusLinks, ActionLinksRunTheProgramWithTheSwitchAndTheCaption) {
  Item("MI_CreateLinksToActions")->trigger();
  EXPECT_EQ(Titles, std::vector<std::string>{"Place links to actions..."});
  // The file name and the argument carry the caption with a single "&", unlike the menu text with
  // its "&&".
  EXPECT_EQ(FilesIn(Folder), (std::vector<std::string>{"Fake Action.desktop", "R&D.desktop"}));
  const std::string Program = GetProgramFileName();
  EXPECT_EQ(Runs("Fake Action.desktop"),
            (std::vector<std::string>{Program, "/action", "Fake Action"}));
  EXPECT_EQ(Runs("R&D.desktop"), (std::vector<std::string>{Program, "/action", "R&D"}));
  EXPECT_EQ(EntryValues(Folder + "/R&D.desktop", "Name"), std::vector<std::string>{"R&D"});
  Validate("R&D.desktop");
  EXPECT_EQ(Opened, std::vector<std::string>{Folder});
}

TEST_F(MenusLinks, PresetLinksKeepAwkwardNamesInOneArgument) {
  // The names meet different rules that ExecWords undoes: "100%" needs a doubled percent sign, the
  // newline and the tab need string escapes, and blanks or "&" need quotes. Each must come back as
  // one unchanged argument.
  const std::vector<std::string> Names = {"two words", "say \"hi\"",  "$HOME",     "back`tick`",
                                          "100%",      "back\\slash", "a&b; c|d",  "-leading",
                                          "Grüße",     "line\nbreak", "tab\there", "'single'"};
  for (const std::string& Name : Names)
    WritePresetFile(Name, "x");
  // A control character a desktop entry cannot carry: no shortcut for this one.
  WritePresetFile(std::string("bell\x07"), "bell");
  Picked = Folder + "/";  // the folder as pickers give it, with its slash

  Item("MI_CreateLinksToPresets")->trigger();
  EXPECT_EQ(Titles, std::vector<std::string>{"Place links to presets..."});
  // As many files as names in the list, so the preset with the control character got none and did
  // not stop the others.
  EXPECT_EQ(FilesIn(Folder).size(), Names.size());
  const std::string Program = GetProgramFileName();
  for (const std::string& Name : Names) {
    const std::string File = Name + ".desktop";
    EXPECT_EQ(Runs(File), (std::vector<std::string>{Program, "/preset", Name})) << Name;
    Validate(File);
  }
  // The folder is opened just as it was picked, with its closing slash.
  EXPECT_EQ(Opened, std::vector<std::string>{Picked});
}

TEST_F(MenusLinks, NothingIsWrittenOrOpenedWithoutAFolder) {
  WritePresetFile("one", "one");
  // The two answers are no folder at all and one that does not exist. The check after the loop
  // also shows that the missing one was not created.
  for (const std::string& Choice : {std::string(), Folder + "/missing"}) {
    Picked = Choice;
    Item("MI_CreateLinksToActions")->trigger();
    Item("MI_CreateLinksToPresets")->trigger();
  }
  EXPECT_TRUE(FilesIn(Folder).empty());
  EXPECT_TRUE(Opened.empty());

  // No presets at all: nothing written, the folder still opened.
  std::filesystem::remove_all(G->PresetsDir);
  // The presets folder itself is gone now, so listing the presets has to cope with that and come
  // out empty.
  Picked = Folder;
  Item("MI_CreateLinksToPresets")->trigger();
  EXPECT_TRUE(FilesIn(Folder).empty());
  EXPECT_EQ(Opened, std::vector<std::string>{Folder});
}

// ---------------------------------------------------------------------------------------------
// Addresses, files, boxes and dialogs

TEST_F(Menus, TheWebInterfaceOpensAtItsAddressWhenEnabled) {
  struct TCase {
    bool Enabled;
    std::string IP;
    std::uint16_t Port;
    std::string Opened;  // "" when nothing opens
    std::string Box;
  };
  // The last two are refused because a "/" ends the host early, leaving the port in the wrong
  // place, and because text before an "@" is read as a user name, so the host is what follows it.
  const TCase Cases[] = {
      {false, "127.0.0.1", 8080, "", "Web Interface is disabled."},
      {true, "0.0.0.0", 80, "http://0.0.0.0:80", ""},
      {true, "192.168.1.20", 8000, "http://192.168.1.20:8000", ""},
      // Edited by hand into the settings: these would lead somewhere else.
      {true, "evil.example/x?", 80, "",
       "Could not open the following file:\r\rhttp://evil.example/x?:80\r\rError: Not a valid "
       "address (2)."},
      {true, "user@evil.example", 80, "",
       "Could not open the following file:\r\rhttp://user@evil.example:80\r\rError: Not a valid "
       "address (2)."},
  };
  for (const TCase& C : Cases) {
    // The settings are set directly and are read when the item is triggered, so no rescan or
    // restart is needed between cases.
    WebInterfaceEnabled = C.Enabled;
    WebInterfaceIP = C.IP;
    WebInterfacePort = C.Port;
    Opened.clear();
    Boxes.clear();
    Item("MI_OpenWebInterface")->trigger();
    EXPECT_EQ(Opened,
              C.Opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{C.Opened})
        << C.IP;
    if (C.Box.empty()) {
      EXPECT_TRUE(Boxes.empty()) << C.IP;
    } else {
      ASSERT_EQ(Boxes.size(), 1u) << C.IP;
      // A disabled interface is only information; an address that is refused is a warning.
      EXPECT_EQ(Boxes[0].Kind, C.Enabled ? TMenuBoxKind::Warning : TMenuBoxKind::Information);
      EXPECT_EQ(Boxes[0].Text, C.Box);
    }
  }
}

TEST_F(Menus, TheHelpItemsOpenTheShippedFilesAndTheMakersPagesOnlyWhenNamed) {
  const std::string Folder =
      QFileInfo(QString::fromStdString(GetProgramFileName())).absolutePath().toStdString();
  // Without addresses, Forum and Donate are hidden and open nothing.
  Access().ShowMakerAddresses({});
  EXPECT_FALSE(Item("MI_Forum")->isVisible());
  EXPECT_FALSE(Item("MI_Donate")->isVisible());
  for (const char* Name : {"MI_Help", "MI_Forum", "MI_Donate", "MI_History"})
    Item(Name)->trigger();
  // All four items were triggered, but only Help and History opened something, both from the
  // folder of the program file.
  EXPECT_EQ(Opened,
            (std::vector<std::string>{Folder + "/help/index.html", Folder + "/History.txt"}));

  Opened.clear();
  Access().ShowMakerAddresses({"", "", "https://forum.test/", "https://donate.test/"});
  EXPECT_TRUE(Item("MI_Forum")->isVisible());
  EXPECT_TRUE(Item("MI_Donate")->isVisible());
  Item("MI_Forum")->trigger();
  Item("MI_Donate")->trigger();
  EXPECT_EQ(Opened, (std::vector<std::string>{"https://forum.test/", "https://donate.test/"}));
}

TEST_F(Menus, AnInstalledProgramFindsItsHelpAndHistoryInTheDataFolder) {
  TTempDir Prefix;
  // The layout of an installed program: it sits in bin, and its data is in share/korvane under the
  // same prefix.
  const std::filesystem::path Data = Prefix.Path / "share" / "korvane";
  std::filesystem::create_directories(Data / "help");
  std::filesystem::create_directories(Prefix.Path / "bin");
  std::ofstream(Data / "help" / "index.html") << "<html></html>";
  std::ofstream(Data / "History.txt") << "history";
  // The tests after this one in the same process still run the program file they ran.
  const std::string Program = GetProgramFileName();
  // Only the path is changed. No program file is created in bin, as the data folder is found from
  // the path alone.
  SetProgramFileName((Prefix.Path / "bin" / "korvane").string());
  Item("MI_Help")->trigger();
  Item("MI_History")->trigger();
  // Put back before the comparison, which works on what is already recorded.
  SetProgramFileName(Program);
  EXPECT_EQ(Opened, (std::vector<std::string>{(Data / "help" / "index.html").string(),
                                              (Data / "History.txt").string()}));
}

TEST_F(Menus, TheLogicHelpBox) {
  Child<QToolButton>(*Form, "SB_LogicHelp")->click();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Kind, TMenuBoxKind::Information);
  EXPECT_EQ(Boxes[0].Text,
            "Logic defines the behaviour of events which will cause actions to be triggered.\r\r"
            "ALL - All events must be in triggered state together, monitored continuously.\r"
            "AND - Every event must be triggered once, independently of each other.\r"
            "OR - Any event must be triggered once.\r"
            "1BY1 - Each event must be triggered once, one after another.");
}

TEST_F(Menus, EachItemAsksForOptionsAndAboutAsItShould) {
  std::vector<std::string> Shown;
  // Shows nothing and returns at once, so all the items can be triggered in a row. Page -1 means
  // that no page was asked for.
  Access().MenuDialogs().Options = [&](int Page, bool AtBottomRight) {
    Shown.push_back("options " + std::to_string(Page) + (AtBottomRight ? " corner" : " modal"));
  };
  Access().MenuDialogs().About = [&](bool Modal) {
    Shown.push_back(std::string("about ") + (Modal ? "modal" : "modeless"));
  };
  for (const char* Name : {"MI_Settings", "MI_General", "MI_Advanced", "MI_WebInterface",
                           "MI_Protection", "MenuItem_Options", "MI_About", "MenuItem_About"})
    Item(Name)->trigger();
  Child<QPushButton>(*Form, "BB_Options")->click();
  // From the tray while the window is hidden, and the main menu's items always modal.
  Form->hide();
  // The same tray item gave "modal" above while the window was visible; hidden, it asks for the
  // corner.
  Item("MenuItem_Options")->trigger();
  Item("MI_General")->trigger();
  EXPECT_EQ(Shown, (std::vector<std::string>{
                       "options -1 modal", "options 0 modal", "options 1 modal", "options 2 modal",
                       "options 3 modal", "options -1 modal", "about modeless", "about modal",
                       "options -1 modal", "options -1 corner", "options 0 modal"}));
}

TEST_F(Menus, TheOptionsDialogOpensOnTheAskedPageModalOrNextToTheTray) {
  struct TSeen {
    int Page;
    bool Modal;
    QPoint At;
  };
  std::vector<TSeen> Seen;
  // Handles a single dialog, so it has to be called again before each trigger. It notes page,
  // modality and place while the dialog is open, then cancels it so that the trigger returns.
  const auto Inspect = [&] {
    OnNextModal([&](QWidget* Modal) {
      ASSERT_EQ(Modal, OptionsDialog());
      Seen.push_back(
          {OptionsDialog()->PageControl->currentIndex(), Modal->isModal(), Modal->pos()});
      OptionsDialog()->BitBtn_Cancel->click();
    });
  };
  for (const char* Name : {"MI_Protection", "MI_Settings", "MI_Advanced"}) {
    Inspect();
    Item(Name)->trigger();
  }
  ASSERT_EQ(Seen.size(), 3u);
  EXPECT_EQ(Seen[0].Page, 3);
  EXPECT_EQ(Seen[1].Page, 3);  // Settings keeps the page shown last
  EXPECT_EQ(Seen[2].Page, 1);
  EXPECT_TRUE(Seen[0].Modal && Seen[1].Modal && Seen[2].Modal);

  // From the tray with the window hidden: in the work area's bottom right corner, which need
  // not start at the screen's origin.
  Form->hide();
  Inspect();
  Item("MenuItem_Options")->trigger();
  ASSERT_EQ(Seen.size(), 4u);
  // QRect's right and bottom are the last pixels inside, hence the + 1 below: with an area from 0
  // and 800 wide, right is 799, and a dialog 300 wide belongs at 799 + 1 - 300 = 500.
  const QRect Area = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize Size = OptionsDialog()->OuterSize();
  // The tray's item asks for no page, so Advanced, shown last, is still there.
  EXPECT_EQ(Seen[3].Page, 1);
  EXPECT_EQ(Seen[3].At, QPoint(Area.right() + 1 - Size.width(), Area.bottom() + 1 - Size.height()));
  EXPECT_TRUE(Reporter.Reports.empty());
}

TEST_F(Menus, AboutIsModelessFromTheHelpMenuAndModalFromTheTray) {
  TForm_About* About = Child<TForm_About>(*Form, "Form_About");
  ASSERT_NE(About, nullptr);
  Item("MI_About")->trigger();
  // Still visible after the trigger has returned and with no modal widget active: that is what
  // modeless means here.
  EXPECT_TRUE(About->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  bool ModalSeen = false;
  OnNextModal([&](QWidget* Modal) {
    // The dialog is the same object, still open from the help menu; the tray brings it up again,
    // this time modal. Rejecting it ends the modal loop and hides it.
    ModalSeen = Modal == About;
    About->reject();
  });
  Item("MenuItem_About")->trigger();
  EXPECT_TRUE(ModalSeen);
  EXPECT_FALSE(About->isVisible());
}

TEST_F(Menus, RestoreHideTogglesAndBothExitsEndTheProgram) {
  // SetUp has shown the window, so the first toggle must hide it.
  ASSERT_TRUE(Form->isVisible());
  Item("MenuItem_RestoreHide")->trigger();
  EXPECT_FALSE(Form->isVisible());
  Item("MenuItem_RestoreHide")->trigger();
  EXPECT_TRUE(Form->isVisible());
  EXPECT_FALSE(G->Planner->IsAborted());
  Item("MenuItem_Exit")->trigger();
  EXPECT_TRUE(G->Planner->IsAborted());
  // The project is saved as the default preset on the way out, even though nothing was added.
  EXPECT_TRUE(std::filesystem::exists(G->PresetsDir + "/[default].kvp"));
}

TEST_F(Menus, FileExitEndsTheProgramAndSavesTheProject) {
  AddEventRow("kept");
  Item("MI_Exit")->trigger();
  EXPECT_TRUE(G->Planner->IsAborted());
  // The event's name appears in the preset's text, so finding it shows that the row was saved with
  // the project.
  EXPECT_NE(ReadFile(G->PresetsDir + "/[default].kvp").find("kept"), std::string::npos);
}

}  // namespace

int main(int argc, char** argv) {
  // Without a display the tests still run, and a platform set from outside is respected. It must
  // happen before QApplication is built, which reads the variable.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Lives until main returns, so the folders are there for every test. SetUp deletes all that is
  // in ConfigPath, which therefore has to be this private folder.
  const TPrivateFolders Folders;
  ConfigPath = Folders.Config.string();
  TDBusRig::Shared();
  // The one application object for all tests. Widgets need it, and TearDown runs its loop again
  // after a test that ended the program.
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
