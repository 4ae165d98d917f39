// Windows at a larger font than the design's: every caption shows whole. The whole program
// here runs with a 12-point application font.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/KorvaneApp.h"
#include "desktop/MyConfig.h"
#include "desktop/dialogs/AboutForm.h"
#include "desktop/dialogs/AlarmForm.h"
#include "desktop/dialogs/ItemsForm.h"
#include "desktop/dialogs/MessageForm.h"
#include "desktop/dialogs/OptionsForm.h"
#include "desktop/dialogs/PasswordForm.h"
#include "desktop/editors/EditorRegistry.h"
#include "desktop/mainwindow/MainForm.h"
#include "desktop/mainwindow/MyTrayIcon.h"
#include "engine/MyKvActions.h"
#include "engine/MyKvEvents.h"
#include "kit/FakeContext.h"
#include "kit/FakeMessageLoop.h"
#include "kit/MainFormAccess.h"
#include "kit/NullTray.h"
#include "kit/RecordingReporter.h"
#include "kit/TempEnv.h"

namespace {

// Shows the program's windows with an enlarged font, walks their widgets and collects one line of
// text for each fault found, so an empty list means that every caption is whole. Clipped chooses
// which widgets count and measures tabs itself; CollectClipped measures the other widgets against
// their size hint and their parents. Further tests use the same windows to check their title bar
// buttons and the place where a dialog opens.
constexpr int FontPoints = 12;

std::string Describe(const QWidget* W) {
  std::ostringstream Out;
  Out << W->metaObject()->className() << " '" << W->objectName().toStdString() << "'";
  if (const auto* Label = qobject_cast<const QLabel*>(W))
    Out << " \"" << Label->text().toStdString() << "\"";
  if (const auto* Button = qobject_cast<const QAbstractButton*>(W))
    Out << " \"" << Button->text().toStdString() << "\"";
  return Out.str();
}

// Where a widget shown under Root is cut: its size hint does not fit its geometry, or its
// geometry leaves a parent's. Word-wrapped labels need their height for their width only.
void CollectClipped(const QWidget* W, const QWidget* Root, std::vector<std::string>& Faults) {
  const bool Wrapped = qobject_cast<const QLabel*>(W) && static_cast<const QLabel*>(W)->wordWrap();
  const QSize Hint = W->sizeHint();
  // A wrapped label 200 wide whose text needs a height of 40 at that width passes with 40 or more,
  // whatever its size hint says. Other widgets need both dimensions of the hint.
  const bool Fits = Wrapped ? W->heightForWidth(W->width()) <= W->height()
                            : Hint.width() <= W->width() && Hint.height() <= W->height();
  if (!Fits) {
    std::ostringstream Out;
    Out << Describe(W) << " wants " << Hint.width() << "x" << Hint.height() << " but has "
        << W->width() << "x" << W->height();
    Faults.push_back(Out.str());
  }
  // Climbs from the widget towards Root, since a caption that fits its own label is still cut when
  // a panel around it sticks out. A geometry is given in its parent's coordinates, so it compares
  // directly with the parent's rect. The first overflow ends the climb. W must be Root or lie
  // below it, or the climb would run past the top window.
  for (const QWidget* Child = W; Child != Root; Child = Child->parentWidget()) {
    const QWidget* Parent = Child->parentWidget();
    if (!Parent->rect().contains(Child->geometry())) {
      std::ostringstream Out;
      Out << Describe(W) << ": " << Describe(Child) << " leaves " << Describe(Parent);
      Faults.push_back(Out.str());
      break;
    }
  }
}

// Every label, check box, radio button and push button caption and every tab caption that
// Root shows, cut or elided.
std::vector<std::string> Clipped(const QWidget* Root) {
  std::vector<std::string> Faults;
  for (const QWidget* W : Root->findChildren<QWidget*>()) {
    // Asks whether the widget would show if Root did. This skips hidden panels and the tab pages
    // that are not current, so a caller has to turn to each page it wants checked.
    if (!W->isVisibleTo(Root))
      continue;
    if (const auto* Label = qobject_cast<const QLabel*>(W)) {
      if (!Label->text().isEmpty())
        CollectClipped(W, Root, Faults);
    } else if (qobject_cast<const QCheckBox*>(W) || qobject_cast<const QRadioButton*>(W)) {
      // Handled ahead of the general button case, as these are buttons too. They are measured even
      // without a caption, because the indicator still needs its room.
      CollectClipped(W, Root, Faults);
    } else if (const auto* Button = qobject_cast<const QAbstractButton*>(W)) {
      if (!Button->text().isEmpty())
        CollectClipped(W, Root, Faults);
    } else if (const auto* Tabs = qobject_cast<const QTabBar*>(W)) {
      for (int I = 0; I < Tabs->count(); ++I) {
        const QRect Tab = Tabs->tabRect(I);
        const QFontMetrics Metrics(Tabs->font());
        const int Text = Metrics.horizontalAdvance(Tabs->tabText(I));
        // A text 60 wide in a style that adds 24 needs a tab of at least 84, or it is elided. The
        // second condition catches a tab that is wide enough but lies partly outside the bar.
        if (Tab.width() <
                Text + Tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, Tabs) ||
            !Tabs->rect().contains(Tab))
          Faults.push_back("tab \"" + Tabs->tabText(I).toStdString() + "\" is cut");
      }
    }
  }
  return Faults;
}

// Gives an empty string for an empty list, so a test can compare with "" and have the faults
// printed when it fails.
std::string Lines(const std::vector<std::string>& Faults) {
  std::string Text;
  for (const std::string& F : Faults)
    Text += "  " + F + "\n";
  return Text;
}

TEST(WindowFit, EveryEditorWindowFitsTheItemsDialog) {
  TFakeContext Platform;
  TKvEditorFactory Editors;
  RegisterEditors(Editors);
  TKvContext Context{Platform.Context, &Editors};
  TKvEvents EventTypes;
  TKvActions ActionTypes;
  RegisterEventTypes(EventTypes, Context);
  RegisterActionTypes(ActionTypes, Context);
  {
    // The enclosing block ends the form's life before the type lists it was built on are freed
    // below.
    TForm_Items Form(EventTypes, ActionTypes, Platform.Reporter);
    for (TKvItemsType Kind : {itEvents, itActions}) {
      Form.Setup(false, Kind);
      for (int I = 0; I < Form.ComboBox_Items->count(); ++I) {
        Form.SelectIndex(I);
        Form.show();
        // The layout has settled only once the window is really shown, so nothing is measured
        // before that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
        const std::vector<std::string> Faults = Clipped(&Form);
        EXPECT_TRUE(Faults.empty()) << Form.ComboBox_Items->itemText(I).toStdString() << ":\n"
                                    << Lines(Faults);
        Form.hide();
      }
    }
  }
  FreeActionList(ActionTypes);
  FreeEventList(EventTypes);
}

// The program's windows on the fake loop, with settings and run-time files in folders of
// their own and a tray that goes nowhere.
struct TProgramWindows : ::testing::Test {
  TProgramWindows() {
    // The settings live outside the fixture and would carry over from one test to the next, so
    // they are reset here and again in the destructor.
    ResetSettingsToDefaults();
    SetProgramFileName("/nonexistent/korvane");
    TKorvaneGlobalsOptions Options;
    Options.Loop = &Loop;
    // The fake loop is the clock as well, so the program's timers and its idea of the time come
    // from one source.
    Options.Clock = &Loop;
    Options.TrayBackend = std::make_unique<TNullTray>();
    Options.RegisterEditors = false;
    Globals = std::make_unique<TKorvaneGlobals>(Reporter, std::move(Options));
    // Made after the globals because it takes a reference to them, and then handed to them to own.
    // Main() can be used only from here on.
    Globals->Form_Main = std::make_unique<TForm_Main>(*Globals);
    Main().Initialize();
  }
  ~TProgramWindows() override {
    // Taken down by hand so that the whole program is gone before the settings return to their
    // defaults.
    Globals.reset();
    ResetSettingsToDefaults();
  }
  TForm_Main& Main() { return *Globals->Form_Main; }
  // The main window's dialogs, found by their names.
  TForm_Items* Items() { return Child<TForm_Items>(Main(), "Form_Items"); }
  TForm_Options* Options() { return Child<TForm_Options>(Main(), "Form_Options"); }
  TForm_About* About() { return Child<TForm_About>(Main(), "Form_About"); }

  TTempDir Config, Runtime;
  // Members are built in the order they are declared: the folders exist before the variables name
  // them, and both are in place before the constructor's body creates the program.
  TEnvScope ConfigEnv{"KORVANE_CONFIG_DIR", Config.Path.string()};
  TEnvScope RuntimeEnv{"XDG_RUNTIME_DIR", Runtime.Path.string()};
  TRecordingReporter Reporter;
  TFakeMessageLoop Loop{&Reporter};
  std::unique_ptr<TKorvaneGlobals> Globals;
};

TEST_F(TProgramWindows, TheMainWindowShowsEveryCaptionWhole) {
  TForm_Main& W = Main();
  W.ShowMainForm();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
  EXPECT_EQ(Lines(Clipped(&W)), "");
  // With the add panels gone and the running state's buttons.
  Child<QWidget>(W, "Panel_AddEvent")->hide();
  Child<QWidget>(W, "Panel_AddAction")->hide();
  Child<QWidget>(W, "BB_Start")->hide();
  Child<QWidget>(W, "BB_Stop")->show();
  EXPECT_EQ(Lines(Clipped(&W)), "");
}

TEST_F(TProgramWindows, TheOptionsDialogShowsEveryPageAndTabCaptionWhole) {
  TForm_Options& Options = *this->Options();
  Options.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Options));
  for (int I = 0; I < Options.PageControl->count(); ++I) {
    // Only the current page counts as visible, so each one has to be brought up before its
    // captions can be measured.
    Options.PageControl->setCurrentIndex(I);
    EXPECT_EQ(Lines(Clipped(&Options)), "") << Options.PageControl->tabText(I).toStdString();
  }
  Options.hide();
}

// The other windows the program shows, each as it first opens.
TEST_F(TProgramWindows, TheFixedSizeWindowsShowEveryCaptionWhole) {
  TFakeContext Platform;
  TForm_Message Message(Platform.Context);
  Message.Setup("Time to go", 90, false, false, false);
  TForm_Alarm Alarm(Loop, {});
  TForm_Password Password;
  TForm_About& About = *this->About();
  for (QWidget* Window : std::initializer_list<QWidget*>{&Message, &Alarm, &Password, &About}) {
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window));
    EXPECT_EQ(Lines(Clipped(Window)), "") << Window->windowTitle().toStdString();
    Window->hide();
  }
}

// Dialogs and fixed-size windows offer no minimise or maximise: minimising a modal window
// would take the main window with it into the tray.
TEST_F(TProgramWindows, NoDialogAsksForMinimiseOrMaximise) {
  TFakeContext Platform;
  TForm_Message Message(Platform.Context);
  TForm_Alarm Alarm(Loop, {});
  TForm_Password Password;
  // The second value says whether the window is expected to have a close button.
  const std::pair<QWidget*, bool> Windows[] = {
      {Items(), true},   {Options(), true}, {About(), true},
      {&Password, true}, {&Alarm, true},    {&Message, false},
  };
  for (const auto& [Window, CloseButton] : Windows) {
    SCOPED_TRACE(Window->windowTitle().toStdString() + " " + Window->objectName().toStdString());
    const Qt::WindowFlags Flags = Window->windowFlags();
    EXPECT_TRUE(Window->isWindow());
    // Without this hint Qt may add the default title bar buttons for the window type, beyond those
    // asked for.
    EXPECT_TRUE(Flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(Flags.testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(Flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(Flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(Flags.testFlag(Qt::WindowFullscreenButtonHint));
    // The message window is ended by its buttons only.
    EXPECT_EQ(Flags.testFlag(Qt::WindowCloseButtonHint), CloseButton);
    // Showing keeps them.
    Window->show();
    EXPECT_FALSE(Window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    Window->hide();
  }
}

// A dialog's frame opens where it was placed, the first time as later.
TEST_F(TProgramWindows, ADialogOpensAtThePlaceGivenTheFirstTimeAsLater) {
  TForm_Main& W = Main();
  W.ShowMainForm();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
  TForm_Items& Items = *this->Items();
  Items.Setup(false, itEvents);
  std::vector<QPoint> Frames;
  for (int Showing = 0; Showing < 2; ++Showing) {
    Items.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Items));
    // Lets move and resize events that are still queued arrive before the frame is read.
    QApplication::processEvents();
    Frames.push_back(Items.frameGeometry().topLeft());
    Items.hide();
  }
  const QPoint Center = W.GetCenter();
  // With the main window's center at 400,300 and a dialog of 600 by 400, the place is 100,100.
  // With the center at 200,300 the x would be -100 and is held at 0, so the dialog does not start
  // left of or above the origin.
  const QPoint Wanted(std::max(0, Center.x() - Items.width() / 2),
                      std::max(0, Center.y() - Items.height() / 2));
  EXPECT_EQ(Frames[0], Wanted);
  EXPECT_EQ(Frames[1], Wanted);
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs the program outside the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  // Starts from the default font so that only the size changes. It is set before the tests run, so
  // the windows they create are laid out with it from the start.
  QFont Font = QApplication::font();
  Font.setPointSize(FontPoints);
  QApplication::setFont(Font);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
