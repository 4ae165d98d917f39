// The shared pieces of the editor windows: the up-down with its edit, the digits filter and the
// editor interface over a window's named controls.

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

#include "desktop/editors/DigitsFilter.h"
#include "desktop/editors/KvEditorWidget.h"
#include "desktop/editors/UpDown.h"
#include "platform/Exception.h"

namespace {

// Delivers the event straight to the widget, so a test can choose the focus reason without a real
// focus change or an active window. sendEvent runs the handlers before it returns, so the event
// can live on the stack.
void SendFocusOut(QWidget* W, Qt::FocusReason Reason) {
  QFocusEvent Event(QEvent::FocusOut, Reason);
  QCoreApplication::sendEvent(W, &Event);
}

// ---------------------------------------------------------------------------------------------
// Digits filter

struct TKeyRow {
  const char* Name;
  // Chooses the installer: true for DigitsFilter::Install, false for InstallLengthLimit, which
  // lets letters through.
  bool Digits;
  // 0 leaves the length open: typing "1a-2.3 b4" into an empty digits field then keeps all four
  // digits.
  int MaxLength;
  const char* Initial;
  std::function<void(QLineEdit&)> Keys;
  const char* Expected;
};

TEST(DigitsFilter, TypedKeys) {
  // Type, Key and Seq do nothing to a field themselves. They return a step that the loop below
  // runs later against the row's own edit, so what they need is captured by value.
  auto Type = [](const char* S) { return [S](QLineEdit& E) { QTest::keyClicks(&E, S); }; };
  auto Key = [](Qt::Key K, Qt::KeyboardModifiers M = {}) {
    return [K, M](QLineEdit& E) { QTest::keyClick(&E, K, M); };
  };
  auto Seq = [](std::vector<std::function<void(QLineEdit&)>> Steps) {
    return [Steps](QLineEdit& E) {
      for (const auto& Step : Steps) {
        Step(E);
      }
    };
  };
  // The clipboard text makes a paste visible in the result: Shift+Insert after "1" ends in "177",
  // while a dropped Ctrl+V leaves "1".
  QGuiApplication::clipboard()->setText("77");
  const TKeyRow Rows[] = {
      {"letters, sign, point and blank dropped", true, 0, "", Type("1a-2.3 b4"), "1234"},
      {"backspace works", true, 0, "123", Key(Qt::Key_Backspace), "12"},
      {"keys without a character work", true, 0, "12",
       Seq({Key(Qt::Key_Home), Key(Qt::Key_Delete), Key(Qt::Key_End), Type("5")}), "25"},
      {"typing stops at the limit", true, 3, "", Type("12345"), "123"},
      {"a selection makes room", true, 3, "123",
       Seq({[](QLineEdit& E) { E.selectAll(); }, Type("9")}), "9"},
      {"Ctrl+V types a control character and is dropped", true, 0, "1",
       Key(Qt::Key_V, Qt::ControlModifier), "1"},
      {"Ctrl+V is dropped where the platform sends it without text", true, 0, "1",
       [](QLineEdit& E) {
         // The event is built by hand because keyClick would supply a text for the key. With an
         // empty text the filter has to recognise the shortcut without any character to look at.
         QKeyEvent Press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QString());
         QCoreApplication::sendEvent(&E, &Press);
       },
       "1"},
      {"Ctrl+A is dropped too", true, 0, "12",
       Seq({Key(Qt::Key_A, Qt::ControlModifier), Type("3")}), "123"},
      {"Shift+Insert types nothing and pastes", true, 0, "1",
       Key(Qt::Key_Insert, Qt::ShiftModifier), "177"},
      {"free text with a limit", false, 4, "", Type("ab-1xyz"), "ab-1"},
      {"free text keeps its edit commands", false, 0, "abc",
       Seq({Key(Qt::Key_A, Qt::ControlModifier), Type("z")}), "z"},
  };
  for (const TKeyRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    QLineEdit Edit;
    if (Row.Digits) {
      DigitsFilter::Install(&Edit, Row.MaxLength);
    } else {
      DigitsFilter::InstallLengthLimit(&Edit, Row.MaxLength);
    }
    // Set after the filter is installed, since text set by code is not filtered. QLineEdit leaves
    // the cursor at the end, so typed or pasted characters are appended.
    Edit.setText(Row.Initial);
    Row.Keys(Edit);
    EXPECT_EQ(Edit.text().toStdString(), Row.Expected);
  }
}

TEST(DigitsFilter, ControlKeysNeverReachTheField) {
  QLineEdit Edit;
  DigitsFilter::Install(&Edit, 2);
  // QLineEdit would emit returnPressed for either key if it got it, so a count of 0 shows that
  // both were stopped before the field.
  QSignalSpy Returned(&Edit, &QLineEdit::returnPressed);
  QTest::keyClick(&Edit, Qt::Key_Return);
  QTest::keyClick(&Edit, Qt::Key_Enter);
  EXPECT_EQ(Returned.count(), 0);
  // Text composed by an input method does not arrive as ordinary key presses, so a filter on keys
  // could not check it.
  EXPECT_FALSE(Edit.testAttribute(Qt::WA_InputMethodEnabled));
}

TEST(DigitsFilter, TheLimitOnlyStopsTyping) {
  QLineEdit Edit;
  DigitsFilter::Install(&Edit, 2);
  // Three characters stay in a field limited to 2, where QLineEdit's own maxLength would cut them
  // to "12". The 5 is then refused until two backspaces leave "1", and typing it again gives "15".
  Edit.setText("120");
  EXPECT_EQ(Edit.text(), "120");
  QTest::keyClick(&Edit, Qt::Key_5);
  EXPECT_EQ(Edit.text(), "120");
  QTest::keyClick(&Edit, Qt::Key_Backspace);
  QTest::keyClick(&Edit, Qt::Key_Backspace);
  QTest::keyClick(&Edit, Qt::Key_5);
  EXPECT_EQ(Edit.text(), "15");
}

// ---------------------------------------------------------------------------------------------
// Up-down

struct TUpDownFixture : ::testing::Test {
  QWidget Form;
  // Built after Form, which it takes as parent, because members are initialised in the order they
  // are declared. The range is 1 to 999 and the position starts at 10.
  TUpDownField F = MakeUpDownField(&Form, "Edit", "Stepper", 1, 999, 10, 3);
  QToolButton* Up() { return F.Stepper->findChild<QToolButton*>("up"); }
  QToolButton* Down() { return F.Stepper->findChild<QToolButton*>("down"); }
};

TEST_F(TUpDownFixture, StepsStopAtTheEnds) {
  ASSERT_NE(Up(), nullptr);
  QTest::mouseClick(Up(), Qt::LeftButton);
  EXPECT_EQ(F.Stepper->position(), 11);
  EXPECT_EQ(F.Edit->text(), "11");
  // The arrow keys go to the edit, not the stepper, and still step: 11 goes to 10 and then 9.
  QTest::keyClick(F.Edit, Qt::Key_Down);
  QTest::keyClick(F.Edit, Qt::Key_Down);
  EXPECT_EQ(F.Edit->text(), "9");

  F.Stepper->setPosition(999);
  QTest::mouseClick(Up(), Qt::LeftButton);
  EXPECT_EQ(F.Stepper->position(), 999);
  F.Stepper->setPosition(1);
  QTest::mouseClick(Down(), Qt::LeftButton);
  EXPECT_EQ(F.Stepper->position(), 1);
  EXPECT_EQ(F.Edit->text(), "1");
}

TEST_F(TUpDownFixture, TheStepperTakesTabFocusAndSteps) {
  EXPECT_EQ(F.Stepper->focusPolicy(), Qt::TabFocus);
  // The buttons take no focus, so clicking an arrow does not pull it out of the edit, and Tab
  // stops once at the stepper rather than at each button.
  EXPECT_EQ(Up()->focusPolicy(), Qt::NoFocus);
  QTest::keyClick(F.Stepper, Qt::Key_Up);
  EXPECT_EQ(F.Edit->text(), "11");
}

TEST_F(TUpDownFixture, ReadsFollowTypedTextOnlyWhenItIsANumberInRange) {
  struct TRow {
    const char* Typed;
    int Position;
  };
  // The rows build on each other: 42 is the last good value, so the empty text, 0 and 5000 still
  // read as 42. After 7 has been read, "abc" reads as 7. Reading does not rewrite the text either.
  const TRow Rows[] = {{"42", 42}, {"", 42}, {"0", 42}, {"5000", 42}, {"7", 7}, {"abc", 7}};
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Typed);
    F.Edit->setText(Row.Typed);
    EXPECT_EQ(F.Stepper->position(), Row.Position);
    EXPECT_EQ(F.Edit->text(), Row.Typed);
  }
  // A step starts from the re-read value, without leaving the field first.
  F.Edit->setText("500");
  QTest::mouseClick(Up(), Qt::LeftButton);
  EXPECT_EQ(F.Edit->text(), "501");
}

TEST_F(TUpDownFixture, AValueOutsideTheRangeKeepsItsText) {
  F.Edit->setText("0");
  // The position is clamped to 1 but the edit keeps "0", so a stored value outside the range is
  // not lost just by being shown. Reading the position afterwards ignores the "0" for the same
  // reason as typed text out of range.
  F.Stepper->setPosition(0);
  EXPECT_EQ(F.Stepper->position(), 1);
  EXPECT_EQ(F.Edit->text(), "0");
  F.Edit->setText("70000");
  F.Stepper->setPosition(70000);
  EXPECT_EQ(F.Stepper->position(), 999);
  EXPECT_EQ(F.Edit->text(), "70000");
  // Under the range 1 to 999 this value is too big, as 70000 was. The same call fits only after
  // setRange has raised the upper end, and then it reaches the edit.
  F.Stepper->setPosition(12345);
  // No digit grouping.
  F.Stepper->setRange(0, 32767);
  F.Stepper->setPosition(12345);
  EXPECT_EQ(F.Edit->text(), "12345");
}

TEST_F(TUpDownFixture, TheChangingHookMayRefuseARequest) {
  std::vector<int> Requests;
  // The hook sees the requested value before it is clamped: a step up from 999 arrives as 1000.
  // Clearing Allow drops that request, so the position set inside the hook stands and the stepper
  // wraps round to 1.
  QObject::connect(F.Stepper, &UpDown::changing, [&](int Requested, bool& Allow) {
    Requests.push_back(Requested);
    if (Requested > F.Stepper->maximum()) {
      Allow = false;
      F.Stepper->setPosition(F.Stepper->minimum());
    }
  });
  F.Stepper->setPosition(999);
  QTest::mouseClick(Up(), Qt::LeftButton);
  EXPECT_EQ(F.Stepper->position(), 1);
  EXPECT_EQ(F.Edit->text(), "1");
  F.Stepper->setPosition(10);
  // One entry only: setPosition, whether called inside the hook or outside it, does not raise
  // changing. Otherwise the hook would call itself and the list would also hold 1 and 10.
  EXPECT_EQ(Requests, std::vector<int>{1000});
}

TEST_F(TUpDownFixture, LeavingTheFieldCommitsOnlyForAMoveWithinTheForm) {
  // With this on, leaving the edit turns its text into a request, which the test observes through
  // changing.
  F.Stepper->setCommitOnExit(true);
  std::vector<int> Requests;
  QObject::connect(F.Stepper, &UpDown::changing,
                   [&](int Requested, bool&) { Requests.push_back(Requested); });
  struct TRow {
    Qt::FocusReason Reason;
    bool Commits;
  };
  // Focus lost to another window or to a popup is not the user leaving the field, so a half-typed
  // number must not be committed then.
  const TRow Rows[] = {{Qt::TabFocusReason, true},           {Qt::BacktabFocusReason, true},
                       {Qt::MouseFocusReason, true},         {Qt::ShortcutFocusReason, true},
                       {Qt::ActiveWindowFocusReason, false}, {Qt::PopupFocusReason, false}};
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Reason);
    Requests.clear();
    // Setting the text raises no request by itself, so whatever the list holds afterwards came
    // from the focus event.
    F.Edit->setText("20");
    SendFocusOut(F.Edit, Row.Reason);
    EXPECT_EQ(Requests.size(), Row.Commits ? 1u : 0u);
  }
  // Empty and unreadable texts count as 0; big numbers saturate to 16 bits instead of wrapping.
  const std::pair<const char*, int> Texts[] = {
      {"", 0}, {"x", 0}, {"70000", 32767}, {"99999999999999999999999", 32767}, {"-70000", -32768}};
  // Requests are not limited to 1 to 999 first: 0 and 32767 both reach the hook as they are.
  // Wrapping 70000 to 16 bits would give 4464, a believable but wrong number.
  for (const auto& [Text, Requested] : Texts) {
    SCOPED_TRACE(Text);
    Requests.clear();
    F.Edit->setText(Text);
    SendFocusOut(F.Edit, Qt::TabFocusReason);
    EXPECT_EQ(Requests, std::vector<int>{Requested});
  }
}

TEST(UpDown, ParseNumber) {
  struct TRow {
    const char* Text;
    bool Ok;
    qint64 Value;
  };
  // Leading blanks are accepted but a trailing one is not. "$", "0x" and "X" each mark
  // hexadecimal, so "$1F" is 16 + 15 = 31, and a prefix or sign without digits fails. Too many
  // digits still count as a number and saturate.
  const TRow Rows[] = {
      {"12", true, 12},
      {"  12", true, 12},
      {"+7", true, 7},
      {"-5", true, -5},
      {"$1F", true, 31},
      {"0x10", true, 16},
      {"X10", true, 16},
      {"", false, 0},
      {"-", false, 0},
      {"12 ", false, 0},
      {"1a", false, 0},
      {"0x", false, 0},
      {"99999999999999999999", true, std::numeric_limits<qint64>::max()},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Text);
    qint64 V = -1;
    EXPECT_EQ(UpDown::ParseNumber(Row.Text, V), Row.Ok);
    // The value is compared only on success; what V holds after a failed parse is left open.
    if (Row.Ok) {
      EXPECT_EQ(V, Row.Value);
    }
  }
}

TEST(UpDown, RangeIsSixteenBits) {
  UpDown U;
  U.setRange(-100000, 100000);
  EXPECT_EQ(U.minimum(), -32768);
  EXPECT_EQ(U.maximum(), 32767);
}

// ---------------------------------------------------------------------------------------------
// Editor interface

class TSampleForm : public QWidget {
 public:
  // Holds the kinds of control the accessors have to handle, each under an object name, because
  // KvEditorWidget looks controls up by name.
  TSampleForm() {
    auto* L = new QVBoxLayout(this);
    auto Add = [&](QWidget* W, const char* Name) {
      W->setObjectName(Name);
      L->addWidget(W);
    };
    Add(new QLineEdit(this), "Edit_Text");
    auto* Choice = new QComboBox(this);
    Choice->addItems({"One", "Two", "Three"});
    Add(Choice, "CB_Choice");
    auto* Typed = new QComboBox(this);
    // Editable, so it can hold a text that is not in its list; CB_Choice can show only its own
    // entries.
    Typed->setEditable(true);
    Add(Typed, "CB_Typed");
    Add(new QPlainTextEdit(this), "Memo");
    Add(new QCheckBox("Check", this), "CB_Check");
    Add(new QRadioButton("A", this), "RB_A");
    Add(new QRadioButton("B", this), "RB_B");
    // C and D exclude each other through this group, while A and B do so only because they share a
    // parent. Clearing a radio button has to work for both arrangements.
    auto* Group = new QButtonGroup(this);
    auto* C = new QRadioButton("C", this);
    auto* D = new QRadioButton("D", this);
    Group->addButton(C);
    Group->addButton(D);
    Add(C, "RB_C");
    Add(D, "RB_D");
    auto* Spin = new QSpinBox(this);
    Spin->setRange(0, 50);
    Add(Spin, "SE_Spin");
    // Not passed through Add: the call itself names the two controls. The number is set and read
    // through "UD_Num", and its text appears in "Edit_Num".
    MakeUpDownField(this, "Edit_Num", "UD_Num", 0, 9999, 0, 4);
    auto* Font = new QLineEdit(this);
    // A family and size of its own, so the docking test can tell that the family is replaced while
    // the size is kept.
    QFont Big("Times New Roman", 14);
    Font->setFont(Big);
    Add(Font, "Edit_Font");
  }
};

struct TEditorFixture : ::testing::Test {
  KvEditorWidget Editor{std::make_unique<TSampleForm>()};
};

TEST_F(TEditorFixture, ValuesRoundTripThroughTheAccessors) {
  // The literal is split because a hex escape takes as many hex digits as follow: the "e" directly
  // after \x9F would be read as part of the escape.
  const std::string Utf8 =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC";
  Editor.SetText("Edit_Text", Utf8);
  EXPECT_EQ(Editor.GetText("Edit_Text"), Utf8);
  Editor.SetText("Memo", "line 1\nline 2");
  EXPECT_EQ(Editor.GetText("Memo"), "line 1\nline 2");

  Editor.SetInt("CB_Choice", 2);
  EXPECT_EQ(Editor.GetInt("CB_Choice"), 2);
  EXPECT_EQ(Editor.GetText("CB_Choice"), "Three");
  // On a list that cannot be edited, setting a text selects the matching entry, here index 0.
  Editor.SetText("CB_Choice", "One");
  EXPECT_EQ(Editor.GetInt("CB_Choice"), 0);
  // The list has entries 0 to 2, so index 7 clears the selection instead of keeping the old one or
  // raising.
  Editor.SetInt("CB_Choice", 7);
  EXPECT_EQ(Editor.GetInt("CB_Choice"), -1);

  Editor.SetInt("SE_Spin", 33);
  EXPECT_EQ(Editor.GetInt("SE_Spin"), 33);
  Editor.SetInt("UD_Num", 1234);
  EXPECT_EQ(Editor.GetInt("UD_Num"), 1234);
  EXPECT_EQ(Editor.GetText("Edit_Num"), "1234");

  Editor.SetChecked("CB_Check", true);
  EXPECT_TRUE(Editor.GetChecked("CB_Check"));
  Editor.SetChecked("CB_Check", false);
  EXPECT_FALSE(Editor.GetChecked("CB_Check"));
}

TEST_F(TEditorFixture, EditableComboKeepsItsTextWhenRefilled) {
  Editor.SetText("CB_Typed", "typed by hand");
  // Qt makes the first item added to an empty combo box current, which would put "first" over the
  // typed text. Refilling has to keep that text.
  Editor.SetItems("CB_Typed", {"first", "second"});
  EXPECT_EQ(Editor.GetItems("CB_Typed"), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(Editor.GetText("CB_Typed"), "typed by hand");
  Editor.SetItems("CB_Choice", {"x", "y"});
  // A list that cannot be edited has no selection after a refill; the caller must set the index
  // again.
  EXPECT_EQ(Editor.GetInt("CB_Choice"), -1);
  EXPECT_EQ(Editor.GetItems("CB_Choice"), (std::vector<std::string>{"x", "y"}));
}

TEST_F(TEditorFixture, ACheckedRadioButtonCanBeCleared) {
  for (const auto& [First, Second] : {std::pair{"RB_A", "RB_B"}, std::pair{"RB_C", "RB_D"}}) {
    SCOPED_TRACE(First);
    Editor.SetChecked(First, true);
    // Qt ignores setChecked(false) on the checked button of an exclusive set, so a plain call
    // would leave it on.
    Editor.SetChecked(First, false);
    EXPECT_FALSE(Editor.GetChecked(First));
    EXPECT_FALSE(Editor.GetChecked(Second));
    // Exclusion still holds afterwards.
    Editor.SetChecked(First, true);
    Editor.SetChecked(Second, true);
    EXPECT_FALSE(Editor.GetChecked(First));
    EXPECT_TRUE(Editor.GetChecked(Second));
  }
}

TEST_F(TEditorFixture, UnknownControlsAndWrongKindsRaise) {
  EXPECT_THROW(Editor.GetInt("Nope"), Exception);
  EXPECT_THROW(Editor.SetText("Nope", "x"), Exception);
  // The control exists but has no number to give. A wrong kind raises just like an unknown name
  // instead of returning a default.
  EXPECT_THROW(Editor.GetInt("Edit_Text"), Exception);
  EXPECT_THROW(Editor.GetChecked("Edit_Text"), Exception);
  EXPECT_THROW(Editor.SetItems("Edit_Text", {}), Exception);
  EXPECT_THROW(Editor.SetText("CB_Check", "x"), Exception);
  // That the call throws is covered above; this looks at the message, which has to name the
  // control.
  try {
    Editor.GetInt("Nope");
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find("Nope"), std::string::npos);
  }
}

TEST_F(TEditorFixture, DockingFillsTheBoxAndUndockingGivesTheWindowBack) {
  QDialog Dialog;
  auto* Box = new QGroupBox("Configuration:", &Dialog);
  auto* BoxLayout = new QVBoxLayout(Box);
  // Without margins the docked window can fill the whole contents rectangle, which the geometry
  // check below relies on.
  BoxLayout->setContentsMargins(0, 0, 0, 0);
  QWidget* Form = Editor.widget();
  // Read before docking, because docking changes fonts and the size has to be compared with the
  // designed one.
  const int DesignedSize = Form->findChild<QWidget*>("Edit_Font")->font().pointSize();
  EXPECT_FALSE(Editor.IsVisible());

  Editor.Dock(Box);
  // The dialog itself is not shown: the window's own flag still says docked.
  EXPECT_EQ(Form->parentWidget(), Box);
  EXPECT_FALSE(Form->isWindow());
  EXPECT_TRUE(Editor.IsVisible());
  EXPECT_EQ(BoxLayout->indexOf(Form), 0);
  const QString Family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  EXPECT_EQ(Form->font().family(), Family);
  QWidget* FontEdit = Form->findChild<QWidget*>("Edit_Font");
  // This edit has a font of its own, so it would not pick up the family from its parent; docking
  // has to change it separately.
  EXPECT_EQ(FontEdit->font().family(), Family);
  EXPECT_EQ(FontEdit->font().pointSize(), DesignedSize);

  Dialog.show();
  // Layouts are applied lazily, so the geometry is forced up to date before it is compared.
  BoxLayout->activate();
  EXPECT_EQ(Form->geometry(), Box->contentsRect());

  Editor.Undock();
  EXPECT_EQ(Form->parentWidget(), nullptr);
  EXPECT_FALSE(Editor.IsVisible());
  EXPECT_EQ(BoxLayout->indexOf(Form), -1);

  // Docks again into another box that has no layout of its own.
  QGroupBox Other;
  Editor.Dock(&Other);
  EXPECT_EQ(Form->parentWidget(), &Other);
  EXPECT_TRUE(Editor.IsVisible());
  // Undocked before the box goes out of scope, because a box destroyed while docked deletes the
  // window with it.
  Editor.Undock();
}

TEST(KvEditorWidget, AHostDestroyedWhileDockedTakesTheWindow) {
  auto Editor = std::make_unique<KvEditorWidget>(std::make_unique<TSampleForm>());
  // QPointer turns null when the widget is deleted, so the test can ask about it without touching
  // freed memory.
  QPointer<QWidget> Form = Editor->widget();
  {
    QGroupBox Box;
    // Docking makes the window a child of the box, so the end of this block deletes it. The editor
    // must notice: lookups then raise and Undock does nothing.
    Editor->Dock(&Box);
  }
  EXPECT_TRUE(Form.isNull());
  EXPECT_EQ(Editor->widget(), nullptr);
  EXPECT_FALSE(Editor->IsVisible());
  EXPECT_THROW(Editor->GetText("Edit_Text"), Exception);
  Editor->Undock();
  Editor.reset();  // no second delete (the sanitizer build would catch it)
}

TEST(KvEditorWidget, FactoryCreatesTheRegisteredForm) {
  TKvEditorFactory Factory;
  RegisterEditorForm<TSampleForm>(Factory, "Sample");
  auto Editor = Factory.Create("Sample");
  ASSERT_NE(Editor, nullptr);
  auto* Widget = dynamic_cast<KvEditorWidget*>(Editor.get());
  ASSERT_NE(Widget, nullptr);
  EXPECT_NE(dynamic_cast<TSampleForm*>(Widget->widget()), nullptr);
  // An unknown name gives null rather than an exception, so callers have to check the result.
  EXPECT_EQ(Factory.Create("Other"), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs the program outside the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    // Must come before QApplication is created, since that is when Qt picks its platform plugin. A
    // value already set in the environment is kept.
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
