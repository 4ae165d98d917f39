// The Message and Utilities actions on the desktop: settings into their real editor windows and
// back, docked into a host box as the Items dialog docks them; the pause on the program's clock.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "desktop/editors/EditorRegistry.h"
#include "desktop/editors/UpDown.h"
#include "engine/MyKvActionsAlarm.h"
#include "engine/MyKvActionsUtilities.h"
#include "kit/FakeContext.h"
#include "platform/Clock.h"
#include "platform/QtMessageLoop.h"

namespace {

// Drives two actions through their editor windows and checks that settings survive the trip. A
// settings text goes in with SetConfigString, ConfigToEditor puts it in the controls,
// EditorToConfig reads the controls back, and GetConfigString or the fields show the result. The
// fixture holds both actions and one host box; a test docks an action first and then finds its
// controls by object name. The last test uses no window: it runs a pause against a real Qt loop
// and the system clock.
class MessageUtilitiesEditors : public ::testing::Test {
 protected:
  // Members are built before this body runs, so both actions already exist when the factory is
  // filled. They reach it through the pointer in Ctx, and it has to be filled before the first
  // ShowEditor.
  MessageUtilitiesEditors() {
    RegisterEditors(Factory);
    Box.resize(289, 153);
    // Child widgets are visible only while their parent is, and the tests click and type into the
    // docked controls.
    Box.show();
  }
  ~MessageUtilitiesEditors() override {
    // Box is declared last and so destroyed first, along with any widgets parented to it. The
    // editors are hidden while the box and both actions are still whole.
    Message.HideEditor();
    Utilities.HideEditor();
  }

  TKvActionObject& Docked(TKvActionObject& Action) {
    // Both are hidden, whichever one is asked for, so that the box hosts one editor at a time.
    Message.HideEditor();
    Utilities.HideEditor();
    Action.ShowEditor(&Box);
    // Handles the events pending after the docking before a test looks at the controls.
    QApplication::processEvents();
    return Action;
  }
  template <class T>
  T* Control(const char* Name) {
    // The search covers nested children and needs both the type and the object name to match. A
    // miss is recorded as a failure, and null is still returned.
    auto* W = Box.findChild<T*>(Name);
    EXPECT_NE(W, nullptr) << Name;
    return W;
  }
  std::string Text(const char* Name) { return Control<QLineEdit>(Name)->text().toStdString(); }

  // The order of these fields matters: Ctx takes F.Context and the address of Factory, and both
  // actions are built from Ctx.
  TFakeContext F;
  TKvEditorFactory Factory;
  TKvContext Ctx{F.Context, &Factory, nullptr};
  TKvActionMessage Message{Ctx};
  TKvActionUtilities Utilities{Ctx};
  QGroupBox Box;
};

TEST_F(MessageUtilitiesEditors, MessageSettingsRoundTrip) {
  struct TCase {
    const char* Settings;
    const char* Memo;
    const char* Minutes;
    const char* Seconds;
    // May be empty: the five flags are then checked only through the settings text that comes
    // back.
    std::vector<std::pair<const char*, bool>> Boxes;
    const char* Back = nullptr;  // what EditorToConfig gives, when not Settings
  };
  // The last case in numbers: 600939 seconds are 10015 minutes and 39 seconds. The minutes are
  // held at 9999, so the window gives back 9999 * 60 + 39 = 599979.
  const TCase Cases[] = {
      {"TEXT=Lunch%0D%0Ais ready;SECONDS=90;MINIMIZEALLWINDOWS=True;DISABLERESTART=False;"
       "DISABLECANCEL=True;DISABLEEXIT=False;STAYONTOP=True;",
       "Lunch\nis ready",
       "1",
       "30",
       {{"CB_MinimizeAllWindows", true},
        {"CB_DisableRestart", false},
        {"CB_DisableCancel", true},
        {"CB_DisableExit", false},
        {"CB_StayOnTop", true}}},
      {"TEXT=;SECONDS=0;MINIMIZEALLWINDOWS=False;DISABLERESTART=True;DISABLECANCEL=False;"
       "DISABLEEXIT=True;STAYONTOP=False;",
       "",
       "0",
       "0",
       {{"CB_MinimizeAllWindows", false},
        {"CB_DisableRestart", true},
        {"CB_DisableCancel", false},
        {"CB_DisableExit", true},
        {"CB_StayOnTop", false}}},
      {"TEXT=<b>x</b>;SECONDS=59;MINIMIZEALLWINDOWS=False;DISABLERESTART=False;"
       "DISABLECANCEL=False;DISABLEEXIT=False;STAYONTOP=False;",
       "<b>x</b>",
       "0",
       "59",
       {}},
      {"TEXT=a;SECONDS=600939;MINIMIZEALLWINDOWS=False;DISABLERESTART=False;"
       "DISABLECANCEL=False;DISABLEEXIT=False;STAYONTOP=False;",
       "a",
       "9999",  // 10015 minutes are past the field's range: shown at its end
       "39",
       {},
       "TEXT=a;SECONDS=599979;MINIMIZEALLWINDOWS=False;DISABLERESTART=False;"
       "DISABLECANCEL=False;DISABLEEXIT=False;STAYONTOP=False;"},
  };
  // Docked once for all cases, so ConfigToEditor must overwrite whatever the case before left in
  // the controls.
  Docked(Message);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Settings);
    Message.SetConfigString(C.Settings);
    Message.ConfigToEditor();
    EXPECT_EQ(Control<QPlainTextEdit>("Memo_Message")->toPlainText().toStdString(), C.Memo);
    EXPECT_EQ(Text("Edit_Minutes"), C.Minutes);
    EXPECT_EQ(Text("Edit_Seconds"), C.Seconds);
    for (const auto& [Name, Checked] : C.Boxes)
      EXPECT_EQ(Control<QCheckBox>(Name)->isChecked(), Checked) << Name;
    // Back from the window, over other settings.
    Message.SetConfigString("TEXT=other;SECONDS=7;MINIMIZEALLWINDOWS=True;DISABLERESTART=True;");
    // The text and seconds just loaded differ from those of all the cases, so a match below can
    // come only from the controls.
    Message.EditorToConfig();
    EXPECT_EQ(Message.GetConfigString(), C.Back ? C.Back : C.Settings);
  }
}

TEST_F(MessageUtilitiesEditors, MessageTimeAsMinutesAndSeconds) {
  Docked(Message);
  auto* Minutes = Control<UpDown>("UD_Minutes");
  auto* Seconds = Control<UpDown>("UD_Seconds");
  ASSERT_TRUE(Minutes && Seconds);
  // Typed as 0 minutes 90 seconds: stored as 90 and shown next time as 1 minute 30 seconds.
  Control<QLineEdit>("Edit_Minutes")->setText("0");
  Control<QLineEdit>("Edit_Seconds")->setText("90");
  // Seconds above 59 are accepted as typed: 0 * 60 + 90 = 90.
  Message.EditorToConfig();
  EXPECT_EQ(Message.Seconds, 90);
  Message.ConfigToEditor();
  EXPECT_EQ(Text("Edit_Minutes"), "1");
  EXPECT_EQ(Text("Edit_Seconds"), "30");
  // The editor's largest setting.
  Control<QLineEdit>("Edit_Minutes")->setText("9999");
  Control<QLineEdit>("Edit_Seconds")->setText("999");
  // 9999 * 60 + 999 = 600939, the same length the round trip test loads and cannot show unchanged.
  Message.EditorToConfig();
  EXPECT_EQ(Message.Seconds, 600939);
  // A negative length from a settings text made elsewhere shows as no countdown.
  Message.SetConfigString("SECONDS=-90;");
  Message.ConfigToEditor();
  EXPECT_EQ(Text("Edit_Minutes"), "0");
  EXPECT_EQ(Text("Edit_Seconds"), "0");
  // Reading the window back replaces the negative value: -90 becomes 0.
  Message.EditorToConfig();
  EXPECT_EQ(Message.Seconds, 0);
}

TEST_F(MessageUtilitiesEditors, MessageLineBreaksAreStoredAsCRLF) {
  Docked(Message);
  auto* Memo = Control<QPlainTextEdit>("Memo_Message");
  Memo->setFocus();
  Memo->clear();
  QTest::keyClicks(Memo, "one");
  // The expected text requires Ctrl+Return to insert a line break in the memo.
  QTest::keyClick(Memo, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClicks(Memo, "two");
  Message.EditorToConfig();
  EXPECT_EQ(Message.Text, "one\r\ntwo");
  // A lone CR from elsewhere is a line break too.
  Message.SetConfigString("TEXT=a%0Db%0D%0Ac;");
  Message.ConfigToEditor();
  // CR LF must count as one break, not two, or an empty line would appear between b and c.
  EXPECT_EQ(Memo->toPlainText().toStdString(), "a\nb\nc");
  Message.EditorToConfig();
  EXPECT_EQ(Message.Text, "a\r\nb\r\nc");
}

TEST_F(MessageUtilitiesEditors, UtilitiesSettingsRoundTrip) {
  struct TCase {
    const char* Settings;
    // An unknown action such as 5 also ticks nothing, and it is written back as 0.
    const char* Ticked;  // none for uaNone
    const char* Pause;
    // A missing PAUSESECONDS gives 0, not the 9999 left by the case before.
    const char* Back;  // what EditorToConfig gives
    bool Terminal;
  };
  // Each case follows the one before, so every change of the buttons is crossed, the change to
  // none included.
  const TCase Cases[] = {
      {"ACTION=1;PAUSESECONDS=10;", "RB_CloseApplication", "10", "ACTION=1;PAUSESECONDS=10;", true},
      {"ACTION=0;PAUSESECONDS=5;", nullptr, "5", "ACTION=0;PAUSESECONDS=5;", false},
      {"ACTION=2;PAUSESECONDS=0;", "RB_RestartEvents", "0", "ACTION=2;PAUSESECONDS=0;", true},
      {"ACTION=3;PAUSESECONDS=9999;", "RB_Pause", "9999", "ACTION=3;PAUSESECONDS=9999;", false},
      {"ACTION=1;", "RB_CloseApplication", "0", "ACTION=1;PAUSESECONDS=0;", true},
      {"ACTION=5;PAUSESECONDS=3;", nullptr, "3", "ACTION=0;PAUSESECONDS=3;", false},
      // Out of the field's range: shown at its ends.
      {"ACTION=3;PAUSESECONDS=40000;", "RB_Pause", "9999", "ACTION=3;PAUSESECONDS=9999;", false},
      {"ACTION=3;PAUSESECONDS=-3;", "RB_Pause", "0", "ACTION=3;PAUSESECONDS=0;", false},
      {"", nullptr, "0", "ACTION=0;PAUSESECONDS=0;", false},
  };
  // The window stays docked, so ticks carry over between cases. Radio buttons under one parent
  // exclude each other by default, and Qt then refuses to untick the ticked one directly, which
  // makes the step from a choice to none the delicate one.
  Docked(Utilities);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Settings);
    Utilities.SetConfigString(C.Settings);
    Utilities.ConfigToEditor();
    for (const char* Name : {"RB_CloseApplication", "RB_RestartEvents", "RB_Pause"})
      EXPECT_EQ(Control<QRadioButton>(Name)->isChecked(),
                C.Ticked != nullptr && std::string(Name) == C.Ticked)
          << Name;
    EXPECT_EQ(Text("Edit_PauseSeconds"), C.Pause);
    // The flag follows the window, whatever was loaded before.
    Utilities.SetConfigString(C.Terminal ? "ACTION=3;" : "ACTION=1;");
    // By the table, ACTION=3 leaves Terminal false and ACTION=1 leaves it true. The flag thus
    // starts opposite to the expected value and EditorToConfig has to change it.
    Utilities.EditorToConfig();
    EXPECT_EQ(Utilities.GetConfigString(), C.Back);
    EXPECT_EQ(Utilities.Terminal, C.Terminal);
  }
}

TEST_F(MessageUtilitiesEditors, UtilitiesFollowTheUsersClicks) {
  Docked(Utilities);
  Utilities.SetConfigString("ACTION=0;PAUSESECONDS=10;");
  Utilities.ConfigToEditor();
  // Pause comes again at the end to see the flag fall back from true to false, and to leave Pause
  // chosen for the checks after the loop.
  const std::pair<const char*, std::pair<int, bool>> Clicks[] = {
      {"RB_Pause", {uaPause, false}},
      {"RB_CloseApplication", {uaCloseApplication, true}},
      {"RB_RestartEvents", {uaRestartEvents, true}},
      {"RB_Pause", {uaPause, false}},
  };
  for (const auto& [Name, Expected] : Clicks) {
    SCOPED_TRACE(Name);
    auto* Button = Control<QRadioButton>(Name);
    // Clicks near the left edge, where the indicator sits; the middle of a wide button can lie
    // beyond its label and miss the clickable part.
    QTest::mouseClick(Button, Qt::LeftButton, {}, QPoint(6, Button->height() / 2));
    Utilities.EditorToConfig();
    EXPECT_EQ(Utilities.Action, Expected.first);
    EXPECT_EQ(Utilities.Terminal, Expected.second);
  }
  auto* Edit = Control<QLineEdit>("Edit_PauseSeconds");
  Edit->setFocus();
  // With the old 10 selected, typing replaces it instead of adding to it.
  Edit->selectAll();
  QTest::keyClicks(Edit, "25");
  Utilities.EditorToConfig();
  EXPECT_EQ(Utilities.GetConfigString(), "ACTION=3;PAUSESECONDS=25;");
  EXPECT_EQ(Utilities.GetDescription(), "Pause for 25 seconds");
}

// The pause blocks the GUI thread: a timer due during it fires only once the loop runs again.
TEST(UtilitiesPauseQt, NothingIsHandledDuringThePause) {
  TRecordingReporter Reporter;
  TQtMessageLoop Loop(Reporter);
  TSystemClock Clock;
  TContext Platform{Loop, Clock, Reporter};
  TKvContext Ctx{Platform};
  TKvActionUtilities Pause(Ctx);
  Pause.SetConfigString("ACTION=3;PAUSESECONDS=1;");
  bool Fired = false;
  // Due after 10 ms, far inside the pause of one second, but it needs a running event loop to
  // fire.
  QTimer::singleShot(10, [&] { Fired = true; });
  QElapsedTimer Since;
  Since.start();
  RunAction(Pause);
  // Only a lower bound, since a busy machine may take longer.
  EXPECT_GE(Since.elapsed(), 1000);
  EXPECT_FALSE(Fired);
  // qWait runs the event loop; the timer is long overdue, so a short wait is enough.
  QTest::qWait(20);
  EXPECT_TRUE(Fired);
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs the program outside the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    // Qt picks its platform plugin while QApplication is built, so this must come first. A value
    // already set is kept.
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Must exist before any test builds a widget, and it outlives them all, as the tests run inside
  // this scope.
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
