// The editor windows of the Countdown, On Time, Winamp Stops, CPU Usage, User Inactive and
// Battery Low events.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "desktop/MyModulesWidgets.h"
#include "desktop/editors/EditorRegistry.h"
#include "desktop/editors/EventTimeForm.h"
#include "desktop/editors/KvEditorWidget.h"
#include "desktop/editors/UpDown.h"
#include "engine/MyKvEventsTimed.h"
#include "kit/FakeContext.h"

namespace {

// The types whose windows have hours, minutes and seconds fields under the same control names.
const char* const TimeTypes[] = {"Countdown", "OnTime", "UserInactive"};
const char* const AllTypes[] = {"Countdown", "OnTime",       "WinampStops",
                                "CPUUsage",  "UserInactive", "BatteryLow"};

// Works on bare editor windows made by the factory, with no event behind them, so values go in and
// out through the editor interface or through simulated keys and clicks.
struct TEditors : ::testing::Test {
  TKvEditorFactory Factory;
  TEditors() { RegisterEditors(Factory); }

  // Turns the factory's interface pointer into an owning pointer to the widget class, which gives
  // the tests access to widget(). An unknown type and an editor of another class both end in a
  // null cast, a recorded failure and a null result.
  std::unique_ptr<KvEditorWidget> Make(const std::string& Type) {
    std::unique_ptr<IKvEditor> E = Factory.Create(Type);
    auto* W = dynamic_cast<KvEditorWidget*>(E.get());
    if (!W) {
      ADD_FAILURE() << "no editor for " << Type;
      return nullptr;
    }
    (void)E.release();
    // Ownership moves only after the cast has succeeded. On the failure path above, E still owns
    // the editor and frees it.
    return std::unique_ptr<KvEditorWidget>(W);
  }
  template <class T>
  static T* Find(KvEditorWidget& E, const char* Name) {
    // A wrong name records a failure and returns null without ending the test.
    T* W = E.widget()->findChild<T*>(Name);
    EXPECT_NE(W, nullptr) << Name;
    return W;
  }
  // Delivers the focus loss directly to the edit, which need not have the focus. sendEvent is
  // synchronous, so any rule that runs on leaving the field has been applied when this returns.
  static void Leave(QLineEdit* Edit) {
    QFocusEvent Event(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(Edit, &Event);
  }
  // The arrows are tool buttons named "up" and "down" inside the up-down control; one click makes
  // one step.
  static void Click(UpDown* U, const char* Button) {
    QTest::mouseClick(U->findChild<QToolButton*>(Button), Qt::LeftButton);
  }
};

TEST_F(TEditors, DesignValues) {
  struct TRow {
    const char* Type;
    const char* Control;
    const char* Text;  // edit text, or nullptr
    int Position;      // up-down position, or -1
    // Compared only in rows whose Text is null. The rows that check a text fill them with 0.
    int Min, Max;
  };
  // The same control name can have a different range in each window: UpDown_Hours ends at 9999 for
  // Countdown and UserInactive, but at 23 for OnTime, which holds a time of day.
  const TRow Rows[] = {
      {"Countdown", "Edit_Hours", "0", -1, 0, 0},
      {"Countdown", "UpDown_Hours", nullptr, 0, 0, 9999},
      {"Countdown", "UpDown_Mins", nullptr, 0, 0, 59},
      {"Countdown", "UpDown_Secs", nullptr, 0, 0, 59},
      {"OnTime", "UpDown_Hours", nullptr, 0, 0, 23},
      {"OnTime", "UpDown_Mins", nullptr, 0, 0, 59},
      {"OnTime", "Edit_Secs", "0", -1, 0, 0},
      {"UserInactive", "UpDown_Hours", nullptr, 0, 0, 9999},
      {"WinampStops", "SecondsEditor", "10", -1, 0, 0},
      {"WinampStops", "SecondsUpDown", nullptr, 10, 1, 999},
      {"CPUUsage", "UsageEditor", "5", -1, 0, 0},
      {"CPUUsage", "UsageUpDown", nullptr, 5, 1, 99},
      {"CPUUsage", "SecondsEditor", "10", -1, 0, 0},
      {"CPUUsage", "SecondsUpDown", nullptr, 10, 1, 32767},
      {"BatteryLow", "PercentageEditor", "5", -1, 0, 0},
      {"BatteryLow", "PercentageUpDown", nullptr, 5, 1, 99},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(std::string(Row.Type) + "." + Row.Control);
    // A fresh editor for each row, so the values seen are those the window starts with.
    auto E = Make(Row.Type);
    if (Row.Text) {
      EXPECT_EQ(E->GetText(Row.Control), Row.Text);
    } else {
      auto* U = Find<UpDown>(*E, Row.Control);
      EXPECT_EQ(U->position(), Row.Position);
      EXPECT_EQ(U->minimum(), Row.Min);
      EXPECT_EQ(U->maximum(), Row.Max);
    }
  }
  auto Cpu = Make("CPUUsage");
  EXPECT_TRUE(Cpu->GetChecked("RB_Below"));
  EXPECT_FALSE(Cpu->GetChecked("RB_Above"));
  auto Battery = Make("BatteryLow");
  EXPECT_TRUE(Battery->GetChecked("CheckBox_OfflineOnly"));
  auto* Box = Find<QCheckBox>(*Battery, "CheckBox_OfflineOnly");
  EXPECT_EQ(Box->text(), "Trigger event only when running on battery");
  EXPECT_EQ(Box->toolTip(), Box->text());
}

TEST_F(TEditors, FieldsTakeDigitsUpToTheirLimits) {
  struct TRow {
    const char* Type;
    const char* Edit;
    const char* Typed;
    const char* Expected;
  };
  // Keys are filtered one by one, then limited by length. For "12a34" in the Winamp seconds, 1 and
  // 2 are taken, a is refused, 3 fills the third place and 4 no longer fits, giving "123". Only
  // the number of digits is limited while typing: "75" stays in a minutes field until the field is
  // left.
  const TRow Rows[] = {
      {"Countdown", "Edit_Hours", "1a2-3.4x5", "12345"},
      {"Countdown", "Edit_Mins", "7 5", "75"},
      {"OnTime", "Edit_Secs", "+9", "9"},
      {"UserInactive", "Edit_Mins", "123456", "123456"},
      {"WinampStops", "SecondsEditor", "12a34", "123"},
      {"CPUUsage", "UsageEditor", "987", "98"},
      {"CPUUsage", "SecondsEditor", "12345678", "123456"},
      {"BatteryLow", "PercentageEditor", "x1-23", "12"},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(std::string(Row.Type) + "." + Row.Edit);
    auto E = Make(Row.Type);
    auto* Edit = Find<QLineEdit>(*E, Row.Edit);
    // The starting text would otherwise count towards the length limit and stand beside the typed
    // digits.
    Edit->clear();
    QTest::keyClicks(Edit, Row.Typed);
    EXPECT_EQ(Edit->text().toStdString(), Row.Expected);
    // The digit filter must still let editing keys through, so Backspace has to remove exactly one
    // character.
    QTest::keyClick(Edit, Qt::Key_Backspace);
    EXPECT_EQ(Edit->text().size(), qsizetype(strlen(Row.Expected)) - 1);
    // A drop would put text into the field without any key press, past what the rows above check.
    EXPECT_FALSE(Edit->acceptDrops());
  }
}

TEST_F(TEditors, TimeFieldsWrapAsTheirWindowSays) {
  // Action on one field: a typed text and leaving the field, or a number of arrow steps.
  struct TRow {
    const char* Type;
    const char* Field;  // "Hours", "Mins" or "Secs"
    int Start;
    const char* Typed;  // nullptr: step instead
    // The sign picks the arrow and the size is the number of clicks. Not used when Typed is set.
    int Steps;
    int Expected;
  };
  // The arrows wrap at both ends in all three windows, but leaving a field differs. Countdown
  // turns any value above the range into 0, so 60, 75 or 70000 would all give 0. OnTime and
  // UserInactive do so only for the value just past the end: 60 minutes gives 0, while 75 gives
  // the maximum 59, and 10001 hours gives 9999. An empty field becomes 0.
  const TRow Rows[] = {
      {"Countdown", "Mins", 0, "75", 0, 0},
      {"OnTime", "Mins", 0, "60", 0, 0},
      {"OnTime", "Mins", 0, "75", 0, 59},
      {"UserInactive", "Secs", 0, "60", 0, 0},
      {"UserInactive", "Secs", 0, "75", 0, 59},
      {"Countdown", "Hours", 9999, nullptr, 1, 0},
      {"OnTime", "Hours", 23, nullptr, 1, 0},
      {"UserInactive", "Hours", 9999, nullptr, 1, 0},
      {"Countdown", "Hours", 0, nullptr, -1, 9999},
      {"OnTime", "Hours", 0, nullptr, -1, 23},
      {"Countdown", "Secs", 59, nullptr, 1, 0},
      {"Countdown", "Hours", 5, "", 0, 0},
      {"OnTime", "Mins", 5, "", 0, 0},
      {"Countdown", "Hours", 0, "10000", 0, 0},
      {"Countdown", "Hours", 0, "70000", 0, 0},
      {"UserInactive", "Hours", 0, "10000", 0, 0},
      {"UserInactive", "Hours", 0, "10001", 0, 9999},
      {"OnTime", "Hours", 0, "70000", 0, 23},
      {"OnTime", "Hours", 0, "12", 0, 12},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(std::string(Row.Type) + " " + Row.Field + " " +
                 (Row.Typed ? Row.Typed : std::to_string(Row.Steps)));
    auto E = Make(Row.Type);
    const std::string EditName = std::string("Edit_") + Row.Field;
    const std::string UpDownName = std::string("UpDown_") + Row.Field;
    E->SetInt(UpDownName, Row.Start);
    // Gives the neighbouring field a known 7, so that a carry or borrow would show as 8 or 6.
    // Hours is the neighbour of minutes and seconds, and minutes is the neighbour of hours.
    E->SetInt("UpDown_Hours" == UpDownName ? "UpDown_Mins" : "UpDown_Hours", 7);
    auto* Edit = Find<QLineEdit>(*E, EditName.c_str());
    auto* U = Find<UpDown>(*E, UpDownName.c_str());
    // Tests for null, not for an empty string: a row with "" clears the field and leaves it.
    if (Row.Typed) {
      Edit->clear();
      QTest::keyClicks(Edit, Row.Typed);
      Leave(Edit);
    } else {
      for (int I = 0; I < std::abs(Row.Steps); ++I) {
        Click(U, Row.Steps > 0 ? "up" : "down");
      }
    }
    // The up-down position and the text of the edit must agree after the wrap, not just one of
    // them.
    EXPECT_EQ(E->GetInt(UpDownName), Row.Expected);
    EXPECT_EQ(Edit->text().toStdString(), std::to_string(Row.Expected));
    // No carry into the neighbouring field.
    EXPECT_EQ(E->GetInt("UpDown_Hours" == UpDownName ? "UpDown_Mins" : "UpDown_Hours"), 7);
  }
}

// Checks the rule as a plain function, with no window. An empty result means that the rule asks
// for no wrap, either because the value is in range or because it is too far outside for OneStep.
TEST(TimeWrapRule, Table) {
  using R = TEventTimeForm::TWrapRule;
  struct TRow {
    R Rule;
    int Requested;
    std::optional<int> Result;
  };
  // With the range 0 to 59, OneStep wraps only 60 to 0 and -1 to 59, and leaves 61 and -2 without
  // a result. AnyOvershoot sends everything above to 0 and everything below to 59, so 75 gives 0
  // and -9 gives 59.
  const TRow Rows[] = {
      {R::AnyOvershoot, 60, 0},  {R::AnyOvershoot, 75, 0},  {R::AnyOvershoot, -1, 59},
      {R::AnyOvershoot, -9, 59}, {R::AnyOvershoot, 30, {}}, {R::AnyOvershoot, 59, {}},
      {R::OneStep, 60, 0},       {R::OneStep, 61, {}},      {R::OneStep, -1, 59},
      {R::OneStep, -2, {}},      {R::OneStep, 0, {}},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Requested);
    // The last two arguments are the ends of the range that the requested value is judged against.
    EXPECT_EQ(TEventTimeForm::WrapRequest(Row.Rule, Row.Requested, 0, 59), Row.Result);
  }
}

// In contrast to the time fields, these up-downs stay at the limit when stepped past it.
TEST_F(TEditors, LoadFieldsStopAtTheEndsAndHaveNoExitRule) {
  struct TRow {
    const char* Type;
    const char* Edit;
    const char* UpDown;
    int Min, Max;
  };
  const TRow Rows[] = {{"WinampStops", "SecondsEditor", "SecondsUpDown", 1, 999},
                       {"CPUUsage", "UsageEditor", "UsageUpDown", 1, 99},
                       {"CPUUsage", "SecondsEditor", "SecondsUpDown", 1, 32767},
                       {"BatteryLow", "PercentageEditor", "PercentageUpDown", 1, 99}};
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(std::string(Row.Type) + "." + Row.UpDown);
    auto E = Make(Row.Type);
    auto* U = Find<UpDown>(*E, Row.UpDown);
    // Starting on the limit itself makes a single click enough to tell stopping from wrapping: at
    // 99, a wrapping control would jump to the other end.
    E->SetInt(Row.UpDown, Row.Max);
    Click(U, "up");
    EXPECT_EQ(E->GetInt(Row.UpDown), Row.Max);
    E->SetInt(Row.UpDown, Row.Min);
    Click(U, "down");
    EXPECT_EQ(E->GetInt(Row.UpDown), Row.Min);
    // The edit's text is what the event reads; leaving the field changes nothing.
    auto* Edit = Find<QLineEdit>(*E, Row.Edit);
    Edit->clear();
    // 0 lies below the minimum of 1 in every row, so a correction made on leaving the field would
    // replace it.
    QTest::keyClicks(Edit, "0");
    Leave(Edit);
    EXPECT_EQ(E->GetText(Row.Edit), "0");
  }
}

TEST_F(TEditors, ControlsRoundTripThroughTheEditorInterface) {
  auto Cpu = Make("CPUUsage");
  // Filled from an event set to below while Above is selected: Below selected, Above cleared.
  Cpu->SetChecked("RB_Above", true);
  // Qt does not let the selected button of an exclusive group be switched off by itself, so Above
  // may remain selected after this call. Selecting Below next is what settles both buttons.
  Cpu->SetChecked("RB_Above", false);
  Cpu->SetChecked("RB_Below", true);
  EXPECT_TRUE(Cpu->GetChecked("RB_Below"));
  EXPECT_FALSE(Cpu->GetChecked("RB_Above"));
  // The opposite order of effects: selecting Above already clears Below, and the call that follows
  // must not disturb that.
  Cpu->SetChecked("RB_Above", true);
  Cpu->SetChecked("RB_Below", false);
  EXPECT_TRUE(Cpu->GetChecked("RB_Above"));
  EXPECT_FALSE(Cpu->GetChecked("RB_Below"));

  // A stored duration the up-down cannot hold keeps its text, so an unchanged save keeps it.
  Cpu->SetText("SecondsEditor", "40000");
  // Set after the text on purpose of the check: the position is limited to 32767, and if the
  // up-down wrote that back, the edit would no longer read 40000.
  Cpu->SetInt("SecondsUpDown", 40000);
  EXPECT_EQ(Cpu->GetText("SecondsEditor"), "40000");
  EXPECT_EQ(Cpu->GetInt("SecondsUpDown"), 32767);
  Cpu->SetText("UsageEditor", "75");
  Cpu->SetInt("UsageUpDown", 75);
  EXPECT_EQ(Cpu->GetText("UsageEditor"), "75");
  EXPECT_EQ(Cpu->GetInt("UsageUpDown"), 75);

  auto Winamp = Make("WinampStops");
  Winamp->SetText("SecondsEditor", "0");
  // The same at the lower end: the position is raised to the minimum 1 while the text stays "0".
  Winamp->SetInt("SecondsUpDown", 0);
  EXPECT_EQ(Winamp->GetText("SecondsEditor"), "0");
  EXPECT_EQ(Winamp->GetInt("SecondsUpDown"), 1);

  auto Battery = Make("BatteryLow");
  Battery->SetText("PercentageEditor", "20");
  Battery->SetInt("PercentageUpDown", 20);
  // The box starts out checked, so clearing it proves that the call has an effect.
  Battery->SetChecked("CheckBox_OfflineOnly", false);
  EXPECT_EQ(Battery->GetText("PercentageEditor"), "20");
  EXPECT_EQ(Battery->GetInt("PercentageUpDown"), 20);
  EXPECT_FALSE(Battery->GetChecked("CheckBox_OfflineOnly"));

  for (const char* Type : TimeTypes) {
    SCOPED_TRACE(Type);
    auto E = Make(Type);
    // 12, 34 and 56 fit the ranges of all three windows and differ from one another, so mixed-up
    // fields would be noticed. Only the up-downs are set here; the edits have to follow them.
    E->SetInt("UpDown_Hours", 12);
    E->SetInt("UpDown_Mins", 34);
    E->SetInt("UpDown_Secs", 56);
    EXPECT_EQ(E->GetInt("UpDown_Hours"), 12);
    EXPECT_EQ(E->GetInt("UpDown_Mins"), 34);
    EXPECT_EQ(E->GetInt("UpDown_Secs"), 56);
    EXPECT_EQ(E->GetText("Edit_Hours"), "12");
    EXPECT_EQ(E->GetText("Edit_Secs"), "56");
  }
}

TEST_F(TEditors, TabOrderFollowsReadingOrder) {
  struct TRow {
    const char* Type;
    std::vector<std::string> Order;
  };
  // Each up-down is a tab stop of its own, directly after the edit it belongs to.
  const TRow Rows[] = {
      {"Countdown",
       {"Edit_Hours", "UpDown_Hours", "Edit_Mins", "UpDown_Mins", "Edit_Secs", "UpDown_Secs"}},
      {"WinampStops", {"SecondsEditor", "SecondsUpDown"}},
      {"CPUUsage",
       {"RB_Below", "RB_Above", "UsageEditor", "UsageUpDown", "SecondsEditor", "SecondsUpDown"}},
      {"BatteryLow", {"PercentageEditor", "PercentageUpDown", "CheckBox_OfflineOnly"}},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Type);
    auto E = Make(Row.Type);
    std::vector<std::string> Order;
    QWidget* Form = E->widget();
    // The focus chain is a ring through all the widgets of the window, so the walk ends when it
    // comes back to the form itself.
    for (QWidget* W = Form->nextInFocusChain(); W != Form; W = W->nextInFocusChain()) {
      // The policy is a set of flags, and a control that takes focus by both Tab and click
      // contains TabFocus as one bit. Labels and other widgets without it are skipped.
      if (W->focusPolicy() & Qt::TabFocus) {
        Order.push_back(W->objectName().toStdString());
      }
    }
    EXPECT_EQ(Order, Row.Order);
  }
}

TEST_F(TEditors, EveryWindowDocksAndUndocks) {
  for (const char* Type : AllTypes) {
    SCOPED_TRACE(Type);
    QWidget Dialog;
    // Box belongs to Dialog. Anything still parented to it is deleted when Dialog goes out of
    // scope at the end of the pass.
    auto* Box = new QGroupBox("Configuration:", &Dialog);
    // The design box grown with the font: the designed controls fit it at any font.
    Box->setFixedSize(DesignPixels(*Box, 289), DesignPixels(*Box, 153));
    auto* Layout = new QVBoxLayout(Box);
    // Without margins the form has to fill the content area of the box exactly, which the geometry
    // check relies on.
    Layout->setContentsMargins(0, 0, 0, 0);
    auto E = Make(Type);
    QWidget* Form = E->widget();
    EXPECT_FALSE(E->IsVisible());
    E->Dock(Box);
    EXPECT_EQ(Form->parentWidget(), Box);
    EXPECT_TRUE(E->IsVisible());
    Dialog.show();
    // Applies the layout at once, where it would otherwise wait for the event loop, which this
    // test does not run.
    Layout->activate();
    EXPECT_EQ(Form->geometry(), Box->contentsRect());
    // A window that needs more room than the box offers would have its controls squeezed or cut
    // off.
    EXPECT_LE(Form->minimumSizeHint().width(), Box->contentsRect().width());
    EXPECT_LE(Form->minimumSizeHint().height(), Box->contentsRect().height());
    E->Undock();
    // Without a parent, the form is no longer deleted together with the box.
    EXPECT_EQ(Form->parentWidget(), nullptr);
    EXPECT_FALSE(E->IsVisible());
  }
}

// The timed events with their real editor windows.
struct TTimedEventEditors : ::testing::Test {
  TFakeContext F;
  TKvEditorFactory Factory;
  // Takes the address of Factory, which is declared above and so already exists. The editors are
  // registered in the constructor body, before a test creates its first event.
  TKvContext Ctx{F.Context, &Factory};
  TTimedEventEditors() { RegisterEditors(Factory); }
};

// Sends each text from the settings into the window and back. One event serves all the texts, so
// each starts with the previous value still around. The texts must be in the form the event itself
// writes, with plain hours and two-digit minutes and seconds, as in 7:30:00. ShowEditor is not
// called, so this also has to work without docking.
template <class TEvent>
void RoundTrip(const TKvContext& Ctx, const std::vector<std::string>& Texts) {
  TEvent Item(Ctx);
  for (const std::string& Text : Texts) {
    SCOPED_TRACE(Text);
    Item.SetConfigString(Text);
    Item.ConfigToEditor();
    Item.SetConfigString("");  // forget it: only the editor holds the value now
    Item.EditorToConfig();
    EXPECT_EQ(Item.GetConfigString(), Text);
  }
}

TEST_F(TTimedEventEditors, SettingsRoundTripThroughTheWindows) {
  // Covers zero after a value that is not zero, and the largest time the fields can hold.
  RoundTrip<TKvEventCountdown>(Ctx, {"TIME=0:10:00;", "TIME=0:00:00;", "TIME=123:04:05;",
                                     "TIME=9999:59:59;", "TIME=0:59:01;"});
  RoundTrip<TKvEventOnTime>(Ctx,
                            {"TIME=7:30:00;", "TIME=0:00:00;", "TIME=23:59:59;", "TIME=12:00:01;"});
}

TEST_F(TTimedEventEditors, WhatTheUserTypesReachesTheSettings) {
  // Declared before the events, so it is destroyed after them.
  QGroupBox Box;
  auto* Layout = new QVBoxLayout(&Box);
  Layout->setContentsMargins(0, 0, 0, 0);
  TKvEventCountdown Countdown(Ctx);
  Countdown.SetConfigString("TIME=1:02:03;");
  Countdown.ShowEditor(&Box);
  EXPECT_TRUE(Countdown.EditorVisible());
  Countdown.ConfigToEditor();
  auto* Hours = Box.findChild<QLineEdit*>("Edit_Hours");
  auto* Mins = Box.findChild<QLineEdit*>("Edit_Mins");
  ASSERT_NE(Hours, nullptr);
  ASSERT_NE(Mins, nullptr);
  EXPECT_EQ(Hours->text(), "1");
  EXPECT_EQ(Mins->text(), "2");
  // Minutes typed beyond the range and left: the countdown's window wraps them to 0. Hours
  // typed and not left: still read.
  Mins->clear();
  QTest::keyClicks(Mins, "75");
  QFocusEvent Leave(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(Mins, &Leave);
  Hours->clear();
  // The x is refused, which leaves 42.
  QTest::keyClicks(Hours, "4x2");
  Countdown.EditorToConfig();
  // Hours come from the typed 42, minutes from the wrapped 75, and the seconds keep the 3 that was
  // loaded, written as 03.
  EXPECT_EQ(Countdown.GetConfigString(), "TIME=42:00:03;");
  Countdown.HideEditor();
  EXPECT_FALSE(Countdown.EditorVisible());
  // The window has left the box, so the lookups for the next event cannot find the fields of this
  // one.
  EXPECT_EQ(Box.findChild<QLineEdit*>("Edit_Hours"), nullptr);

  // On Time: 75 minutes left gives 59.
  TKvEventOnTime OnTime(Ctx);
  OnTime.SetConfigString("TIME=7:30:00;");
  OnTime.ShowEditor(&Box);
  OnTime.ConfigToEditor();
  auto* OnMins = Box.findChild<QLineEdit*>("Edit_Mins");
  ASSERT_NE(OnMins, nullptr);
  OnMins->clear();
  QTest::keyClicks(OnMins, "75");
  // The same event object serves again, since it only describes the loss of focus.
  QCoreApplication::sendEvent(OnMins, &Leave);
  OnTime.EditorToConfig();
  // 75 is more than one past 59, so it is held at 59 instead of wrapping, and the hour stays 7.
  EXPECT_EQ(OnTime.GetConfigString(), "TIME=7:59:00;");
  OnTime.HideEditor();
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs the program outside the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    // Has to happen before QApplication is constructed, which is when Qt picks its platform. A
    // platform set by the caller wins.
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Widgets need an existing application object, so it is created before the tests run and lives
  // until they have finished.
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
