// The action editor windows: their controls and layout values as the item types see them through
// the editor interface, the typing filters, the lists refilled before they drop down, the file
// dialogs, dropped files and the screen-saver choice.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop/editors/ActionCloseWindowsForm.h"
#include "desktop/editors/ActionHibernateForm.h"
#include "desktop/editors/ActionKillProcessForm.h"
#include "desktop/editors/ActionLogoffForm.h"
#include "desktop/editors/ActionMessageForm.h"
#include "desktop/editors/ActionOpenFileForm.h"
#include "desktop/editors/ActionPlaySoundForm.h"
#include "desktop/editors/ActionRebootForm.h"
#include "desktop/editors/ActionRunProgramForm.h"
#include "desktop/editors/ActionScreenSaverForm.h"
#include "desktop/editors/ActionShutdownForm.h"
#include "desktop/editors/ActionSleepForm.h"
#include "desktop/editors/ActionUtilitiesForm.h"
#include "desktop/editors/ActionVolumeForm.h"
#include "desktop/editors/EditorRegistry.h"
#include "desktop/editors/KvEditorWidget.h"
#include "desktop/editors/UpDown.h"
#include "kit/Files.h"
#include "kit/TempEnv.h"

namespace {

using TMake = std::function<std::unique_ptr<QWidget>()>;

// Gives back a recipe instead of a window. Each call of the returned function builds a new TForm
// and hands it over as a unique_ptr to QWidget, so a table row can be kept and copied while each
// use starts from a window with no state left by another.
template <class TForm>
TMake Make() {
  return [] { return std::make_unique<TForm>(); };
}

// The window stays owned by Editor, so the pointer is borrowed and must not be used after Editor
// is gone. A wrong class is recorded as a failure without stopping the test: the fatal ASSERT form
// cannot be used in a function that returns a value, so the caller still gets the null.
template <class TForm>
TForm* FormOf(KvEditorWidget& Editor) {
  auto* Form = qobject_cast<TForm*>(Editor.widget());
  EXPECT_NE(Form, nullptr);
  return Form;
}

// A control's value as the item types read and write it.
struct TChecked {
  // The three wrappers make a row say outright how a control is accessed. Numbers, texts and flags
  // convert into one another too easily in C++ to let the bare value pick the variant's
  // alternative.
  bool Value;
};
struct TText {
  // Not owned. The rows fill it with string literals, which live as long as the program. GetText
  // gives a std::string, so the comparison in ExpectValue is by content, not by address.
  const char* Value;
};
struct TInt {
  int Value;
};
using TValue = std::variant<TChecked, TText, TInt>;
struct TControlValue {
  // The name by which the editor interface finds the control, not a caption the user sees.
  const char* Control;
  TValue Value;
};

// The alternative held picks the setter. get_if gives null for the other alternatives, so what is
// left at the end must be a TInt; a fourth alternative added without a branch here would make
// std::get throw.
void Write(IKvEditor& Editor, const TControlValue& C) {
  if (auto* B = std::get_if<TChecked>(&C.Value)) {
    Editor.SetChecked(C.Control, B->Value);
  } else if (auto* T = std::get_if<TText>(&C.Value)) {
    Editor.SetText(C.Control, T->Value);
  } else {
    Editor.SetInt(C.Control, std::get<TInt>(C.Value).Value);
  }
}

// The reading counterpart of Write, with the same choice by alternative. A mismatch is not fatal,
// so one run reports all wrong controls of a row.
void ExpectValue(const IKvEditor& Editor, const TControlValue& C, const std::string& Where) {
  // The comparisons below are shared by all rows, so the line number of a failure tells nothing;
  // the trace adds the window, the step if there is one, and the control.
  SCOPED_TRACE(Where + ": " + C.Control);
  if (auto* B = std::get_if<TChecked>(&C.Value)) {
    EXPECT_EQ(Editor.GetChecked(C.Control), B->Value);
  } else if (auto* T = std::get_if<TText>(&C.Value)) {
    EXPECT_EQ(Editor.GetText(C.Control), T->Value);
  } else {
    EXPECT_EQ(Editor.GetInt(C.Control), std::get<TInt>(C.Value).Value);
  }
}

// ---------------------------------------------------------------------------------------------
// Layout values and round trips through the editor interface

struct TWindowRow {
  // Used in two ways: as the type ID given to the factory and as the end of the expected class
  // name. "Sleep" must therefore lead to TForm_ActionSleep, and a row cannot be renamed freely.
  const char* Name;
  // Used by the round-trip test only. The layout test takes its windows from the registry instead,
  // to cover the registration as well.
  TMake Create;
  // What a new window shows.
  std::vector<TControlValue> Initial;
  // Settings written one after another as ConfigToEditor would, each followed by what the
  // controls then give back.
  std::vector<std::vector<TControlValue>> Writes;
  // Reads[I] is checked right after Writes[I], so both need the same length. A step may read
  // controls it did not write, which is how values kept from an earlier step, or changed along
  // with another control, are checked.
  std::vector<std::vector<TControlValue>> Reads;
};

// Compared character for character with the label of the three windows built by ForceRow, so a
// change of the wording has to be made in both places.
const char* const ForceNote =
    "Note: Force option must be used in order to control computer in a locked state!";

std::vector<TWindowRow> WindowRows() {
  // For windows with a single option. The box is set and then cleared, because a new window
  // already shows false and clearing alone would prove nothing.
  auto ForceRow = [](const char* Name, TMake Create) {
    return TWindowRow{
        Name,
        std::move(Create),
        {{"CheckBox_Force", TChecked{false}}, {"Label1", TText{ForceNote}}},
        {{{"CheckBox_Force", TChecked{true}}}, {{"CheckBox_Force", TChecked{false}}}},
        {{{"CheckBox_Force", TChecked{true}}}, {{"CheckBox_Force", TChecked{false}}}}};
  };
  // For windows with two options. They get opposite values in each step and swap them in the
  // second, so two control names mixed up in a window would fail at once.
  auto SuspendRow = [](const char* Name, TMake Create) {
    return TWindowRow{Name,
                      std::move(Create),
                      {{"CB_DisableWakeEvent", TChecked{false}},
                       {"CB_Force", TChecked{false}},
                       {"Label_Hint", TText{"Note: It is not recommended to use Force option!"}}},
                      {{{"CB_Force", TChecked{true}}, {"CB_DisableWakeEvent", TChecked{false}}},
                       {{"CB_Force", TChecked{false}}, {"CB_DisableWakeEvent", TChecked{true}}}},
                      {{{"CB_Force", TChecked{true}}, {"CB_DisableWakeEvent", TChecked{false}}},
                       {{"CB_Force", TChecked{false}}, {"CB_DisableWakeEvent", TChecked{true}}}}};
  };
  // The radio pairs are both set explicitly, as the types do; the second is read alone.
  std::vector<TWindowRow> Rows;
  Rows.push_back(ForceRow("Shutdown", Make<TForm_ActionShutdown>()));
  Rows.push_back(ForceRow("Reboot", Make<TForm_ActionReboot>()));
  Rows.push_back(ForceRow("Logoff", Make<TForm_ActionLogoff>()));
  Rows.push_back(SuspendRow("Sleep", Make<TForm_ActionSleep>()));
  Rows.push_back(SuspendRow("Hibernate", Make<TForm_ActionHibernate>()));
  // The two steps write the radio pair in different ways: first the new choice is set and the old
  // one cleared, then the old one is cleared before the new one is set. The result has to be right
  // after both. The second step writes no text, yet reads the path again.
  Rows.push_back({"ScreenSaver",
                  Make<TForm_ActionScreenSaver>(),
                  {{"RB_UseSystem", TChecked{true}},
                   {"RB_UseCustom", TChecked{false}},
                   {"CB_ScreenSavers", TText{""}}},
                  {{{"RB_UseCustom", TChecked{true}},
                    {"RB_UseSystem", TChecked{false}},
                    {"CB_ScreenSavers", TText{"/usr/libexec/xscreensaver/abstractile"}}},
                   // Back to the system's saver: the path stays in the box.
                   {{"RB_UseCustom", TChecked{false}}, {"RB_UseSystem", TChecked{true}}}},
                  {{{"RB_UseCustom", TChecked{true}},
                    {"CB_ScreenSavers", TText{"/usr/libexec/xscreensaver/abstractile"}}},
                   {{"RB_UseCustom", TChecked{false}},
                    {"RB_UseSystem", TChecked{true}},
                    {"CB_ScreenSavers", TText{"/usr/libexec/xscreensaver/abstractile"}}}}});
  // Starts with Mute chosen. The first step clears the old choice before setting the new one, the
  // second sets the new one first, so the pair may not depend on the order of the two calls.
  Rows.push_back(
      {"Volume",
       Make<TForm_ActionVolume>(),
       {{"RadioButton_Mute", TChecked{true}}, {"RadioButton_UnMute", TChecked{false}}},
       {{{"RadioButton_Mute", TChecked{false}}, {"RadioButton_UnMute", TChecked{true}}},
        {{"RadioButton_Mute", TChecked{true}}, {"RadioButton_UnMute", TChecked{false}}}},
       {{{"RadioButton_Mute", TChecked{false}}, {"RadioButton_UnMute", TChecked{true}}},
        {{"RadioButton_Mute", TChecked{true}}, {"RadioButton_UnMute", TChecked{false}}}}});
  // Times are written through the UD_ names only and read back through the Edit_ names too, which
  // proves that the text field follows its up-down. The second step leaves the message and some
  // boxes out, because it is about the limits 9999 and 999 and the two boxes the first step had
  // left clear.
  Rows.push_back({"Message",
                  Make<TForm_ActionMessage>(),
                  {{"Memo_Message", TText{""}},
                   {"Edit_Minutes", TText{"0"}},
                   {"UD_Minutes", TInt{0}},
                   {"Edit_Seconds", TText{"10"}},
                   {"UD_Seconds", TInt{10}},
                   {"CB_DisableCancel", TChecked{false}},
                   {"CB_DisableRestart", TChecked{false}},
                   {"CB_DisableExit", TChecked{false}},
                   {"CB_MinimizeAllWindows", TChecked{false}},
                   {"CB_StayOnTop", TChecked{false}}},
                  // 90 seconds are shown as 1 minute and 30 seconds.
                  {{{"Memo_Message", TText{"Lunch\nis ready"}},
                    {"UD_Minutes", TInt{90 / 60}},
                    {"UD_Seconds", TInt{90 % 60}},
                    {"CB_DisableCancel", TChecked{true}},
                    {"CB_DisableExit", TChecked{true}},
                    {"CB_StayOnTop", TChecked{true}}},
                   // The largest time the window holds.
                   {{"UD_Minutes", TInt{9999}},
                    {"UD_Seconds", TInt{999}},
                    {"CB_DisableRestart", TChecked{true}},
                    {"CB_MinimizeAllWindows", TChecked{true}}}},
                  {{{"Memo_Message", TText{"Lunch\nis ready"}},
                    {"Edit_Minutes", TText{"1"}},
                    {"UD_Minutes", TInt{1}},
                    {"Edit_Seconds", TText{"30"}},
                    {"UD_Seconds", TInt{30}},
                    {"CB_DisableCancel", TChecked{true}},
                    {"CB_DisableRestart", TChecked{false}},
                    {"CB_DisableExit", TChecked{true}},
                    {"CB_MinimizeAllWindows", TChecked{false}},
                    {"CB_StayOnTop", TChecked{true}}},
                   {{"Edit_Minutes", TText{"9999"}},
                    {"UD_Minutes", TInt{9999}},
                    {"Edit_Seconds", TText{"999"}},
                    {"UD_Seconds", TInt{999}},
                    {"CB_DisableRestart", TChecked{true}},
                    {"CB_MinimizeAllWindows", TChecked{true}}}}});
  Rows.push_back(
      {"PlaySound",
       Make<TForm_ActionPlaySound>(),
       {{"Label1", TText{"Path to the sound file (*.wav):"}},
        {"Edit_File", TText{""}},
        {"CheckBox_Wait", TChecked{false}}},
       {{{"Edit_File", TText{"/home/u/Sounds/bell.wav"}}, {"CheckBox_Wait", TChecked{true}}}},
       {{{"Edit_File", TText{"/home/u/Sounds/bell.wav"}}, {"CheckBox_Wait", TChecked{true}}}}});
  // The command carries quotes of its own and blanks inside them. It has to come back exactly as
  // written, since the quotes decide where one argument ends and the next begins.
  Rows.push_back({"RunProgram",
                  Make<TForm_ActionRunProgram>(),
                  {{"Edit_Command", TText{""}},
                   {"CheckBox_Wait", TChecked{false}},
                   {"Label2", TText{"Note: You must enquote all parts of your command which "
                                    "contain spaces, for example: \"/opt/my program/run\" "
                                    "\"my parameter\"."}}},
                  {{{"Edit_Command", TText{"\"/opt/my tool/run\" \"my parameter\""}},
                    {"CheckBox_Wait", TChecked{true}}}},
                  {{{"Edit_Command", TText{"\"/opt/my tool/run\" \"my parameter\""}},
                    {"CheckBox_Wait", TChecked{true}}}}});
  Rows.push_back({"OpenFile",
                  Make<TForm_ActionOpenFile>(),
                  {{"Label1", TText{"Open file:"}}, {"Edit_File", TText{""}}},
                  {{{"Edit_File", TText{"/home/u/notes.txt"}}}},
                  {{{"Edit_File", TText{"/home/u/notes.txt"}}}}});
  // No list has been filled here, so the title matches no entry: the box must accept free text.
  // The star and the brackets must survive unchanged as well.
  Rows.push_back({"CloseWindow",
                  Make<TForm_ActionCloseWindow>(),
                  {{"ComboBox_Title", TText{""}},
                   {"Label3", TText{"Note: usage of the wildcards is allowed (*,?)"}}},
                  {{{"ComboBox_Title", TText{"*Mozilla [Private]*"}}}},
                  {{{"ComboBox_Title", TText{"*Mozilla [Private]*"}}}}});
  Rows.push_back({"KillProcess",
                  Make<TForm_ActionKillProcess>(),
                  {{"Label2", TText{"Name of the process:"}}, {"ComboBox_Title", TText{""}}},
                  {{{"ComboBox_Title", TText{"sleep"}}}},
                  {{{"ComboBox_Title", TText{"sleep"}}}}});
  // Unlike the other radio groups, this one starts with nothing chosen and must be able to return
  // to that state. The pause is written at both ends of its range, 9999 and 0; the last step does
  // not touch it.
  Rows.push_back({"Utilities",
                  Make<TForm_ActionUtilities>(),
                  {{"RB_CloseApplication", TChecked{false}},
                   {"RB_RestartEvents", TChecked{false}},
                   {"RB_Pause", TChecked{false}},
                   {"Edit_PauseSeconds", TText{"10"}},
                   {"UD_PauseSeconds", TInt{10}}},
                  {{{"RB_CloseApplication", TChecked{false}},
                    {"RB_RestartEvents", TChecked{false}},
                    {"RB_Pause", TChecked{true}},
                    {"UD_PauseSeconds", TInt{9999}}},
                   // Nothing chosen: each button is cleared explicitly, the chosen one included.
                   {{"RB_CloseApplication", TChecked{false}},
                    {"RB_RestartEvents", TChecked{false}},
                    {"RB_Pause", TChecked{false}},
                    {"UD_PauseSeconds", TInt{0}}},
                   {{"RB_CloseApplication", TChecked{false}},
                    {"RB_RestartEvents", TChecked{true}},
                    {"RB_Pause", TChecked{false}}}},
                  {{{"RB_CloseApplication", TChecked{false}},
                    {"RB_RestartEvents", TChecked{false}},
                    {"RB_Pause", TChecked{true}},
                    {"Edit_PauseSeconds", TText{"9999"}},
                    {"UD_PauseSeconds", TInt{9999}}},
                   {{"RB_CloseApplication", TChecked{false}},
                    {"RB_RestartEvents", TChecked{false}},
                    {"RB_Pause", TChecked{false}},
                    {"Edit_PauseSeconds", TText{"0"}},
                    {"UD_PauseSeconds", TInt{0}}},
                   {{"RB_CloseApplication", TChecked{false}},
                    {"RB_RestartEvents", TChecked{true}},
                    {"RB_Pause", TChecked{false}}}}});
  return Rows;
}

// The registry gives each action type with settings its own window, by type ID.
TEST(ActionEditors, NewWindowsShowTheirLayoutValues) {
  TKvEditorFactory Factory;
  // Fills the factory, and has to come before the first Create: a name that is not registered
  // yields null, as the end of this test checks.
  RegisterEditors(Factory);
  for (const TWindowRow& Row : WindowRows()) {
    std::unique_ptr<IKvEditor> Editor = Factory.Create(Row.Name);
    // Fatal, because the lines below use the pointer.
    ASSERT_NE(Editor, nullptr) << Row.Name;
    // The factory returns only the interface, which does not reveal the window behind it; the
    // concrete class is needed to reach widget().
    auto* Widget = dynamic_cast<KvEditorWidget*>(Editor.get());
    ASSERT_NE(Widget, nullptr);
    // className() gives the class the object really has, so an ID registered with the wrong window
    // is caught even if its controls happen to look alike. Both sides are std::string to compare
    // contents rather than pointers.
    EXPECT_EQ(std::string(Widget->widget()->metaObject()->className()),
              std::string("TForm_Action") + Row.Name);
    for (const TControlValue& C : Row.Initial) {
      ExpectValue(*Editor, C, Row.Name);
    }
  }
  // These four names have no editor window, and the answer for them is null rather than an empty
  // window.
  for (const char* None : {"Lock", "Monitor", "HangUp", "Alarm"}) {
    EXPECT_EQ(Factory.Create(None), nullptr) << None;
  }
}

TEST(ActionEditors, SettingsRoundTripThroughTheEditorInterface) {
  for (const TWindowRow& Row : WindowRows()) {
    // One editor serves all steps of a row, so state carries over from step to step. It is neither
    // docked nor shown: the values must pass through the interface without a visible window.
    KvEditorWidget Editor(Row.Create());
    // Guards the indexing of Reads below, which has no bounds check of its own.
    ASSERT_EQ(Row.Writes.size(), Row.Reads.size()) << Row.Name;
    for (std::size_t I = 0; I < Row.Writes.size(); ++I) {
      for (const TControlValue& C : Row.Writes[I]) {
        Write(Editor, C);
      }
      for (const TControlValue& C : Row.Reads[I]) {
        ExpectValue(Editor, C, std::string(Row.Name) + " step " + std::to_string(I + 1));
      }
    }
  }
}

// Typed time in the Message window counts without leaving the field; text the up-down cannot
// show leaves the last position standing.
TEST(ActionEditors, TypedTimesAreReadAsTheUpDownsShowThem) {
  KvEditorWidget Editor(std::make_unique<TForm_ActionMessage>());
  auto* Form = FormOf<TForm_ActionMessage>(Editor);
  // The field starts with 10; without clearing it, the typed digits would join those already
  // there.
  Form->Edit_Seconds->clear();
  QTest::keyClicks(Form->Edit_Seconds, "90");
  // The 90 seconds are not turned into 1 minute and 30 seconds: the seconds field reaches 999, and
  // what the user typed stays where it was typed.
  EXPECT_EQ(Editor.GetInt("UD_Minutes"), 0);
  EXPECT_EQ(Editor.GetInt("UD_Seconds"), 90);

  KvEditorWidget Pause(std::make_unique<TForm_ActionUtilities>());
  auto* Utilities = FormOf<TForm_ActionUtilities>(Pause);
  Utilities->Edit_PauseSeconds->clear();
  QTest::keyClicks(Utilities->Edit_PauseSeconds, "250");
  // This read matters for the next step as well: it makes 250 the last number taken from the
  // field.
  EXPECT_EQ(Pause.GetInt("UD_PauseSeconds"), 250);
  // No typing limit here, so a number beyond the range can be typed; it is not taken.
  QTest::keyClicks(Utilities->Edit_PauseSeconds, "00");
  EXPECT_EQ(Utilities->Edit_PauseSeconds->text(), "25000");
  // On the way to 25000 the text was 2500 for a moment, which is within 9999. That 250 is still
  // expected shows that the text is taken when the value is read, not at each key.
  EXPECT_EQ(Pause.GetInt("UD_PauseSeconds"), 250);
}

TEST(ActionEditors, UpDownsStopAtTheirLimits) {
  struct TRow {
    // Object names: the field and its up-down are separate widgets, and both are looked up in the
    // window.
    const char* Edit;
    const char* Stepper;
    int Max;
  };
  auto Form = std::make_unique<TForm_ActionMessage>();
  auto Utilities = std::make_unique<TForm_ActionUtilities>();
  // Holds plain pointers to the two windows above, which own themselves through unique_ptr and
  // outlive the table. Two rows share the Message window, whose up-downs are independent of each
  // other.
  const std::pair<QWidget*, TRow> Rows[] = {
      {Form.get(), {"Edit_Minutes", "UD_Minutes", 9999}},
      {Form.get(), {"Edit_Seconds", "UD_Seconds", 999}},
      {Utilities.get(), {"Edit_PauseSeconds", "UD_PauseSeconds", 9999}},
  };
  for (const auto& [Window, Row] : Rows) {
    SCOPED_TRACE(Row.Stepper);
    auto* Edit = Window->findChild<QLineEdit*>(Row.Edit);
    auto* Stepper = Window->findChild<UpDown*>(Row.Stepper);
    // findChild gives null for an unknown name or a child of another class, so both are checked
    // before use.
    ASSERT_TRUE(Edit && Stepper);
    // Starting one below the limit, the first click arrives at it and the next two steps try to
    // pass it: for minutes 9998, 9999, 9999, 9999. Button and key take turns, since both must
    // stop.
    Stepper->setPosition(Row.Max - 1);
    QTest::mouseClick(Stepper->findChild<QToolButton*>("up"), Qt::LeftButton);
    // The arrow key goes to the text field, not to the up-down, so the field has to pass it on.
    QTest::keyClick(Edit, Qt::Key_Up);
    QTest::mouseClick(Stepper->findChild<QToolButton*>("up"), Qt::LeftButton);
    EXPECT_EQ(Stepper->position(), Row.Max);
    EXPECT_EQ(Edit->text(), QString::number(Row.Max));
    // The same at the lower end: from 1 the first key gives 0 and the second must leave it there,
    // neither wrapping round to the maximum nor going negative.
    Stepper->setPosition(1);
    QTest::keyClick(Edit, Qt::Key_Down);
    QTest::keyClick(Edit, Qt::Key_Down);
    EXPECT_EQ(Stepper->position(), 0);
    EXPECT_EQ(Edit->text(), "0");
  }
}

// ---------------------------------------------------------------------------------------------
// Typing filters

TEST(ActionEditors, TimeFieldsTakeDigitsOnlyUpToTheirLength) {
  struct TRow {
    const char* Field;
    const char* Typed;
    const char* Expected;
  };
  // Characters other than digits are dropped one at a time and the rest is kept: "1a-2.3 4"
  // becomes 1234, and "-5.5" becomes 55. Minutes stop after four digits and seconds after three.
  // The pause field has no such limit and keeps all seven digits, even though the number is far
  // beyond its range.
  const TRow Rows[] = {
      {"Edit_Minutes", "1a-2.3 4", "1234"},
      {"Edit_Minutes", "123456", "1234"},
      {"Edit_Seconds", "9999", "999"},
      {"Edit_Seconds", "-5.5", "55"},
      {"Edit_PauseSeconds", "12x34567", "1234567"},
      {"Edit_PauseSeconds", "+1e3", "13"},
  };
  auto Message = std::make_unique<TForm_ActionMessage>();
  auto Utilities = std::make_unique<TForm_ActionUtilities>();
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(std::string(Row.Field) + " <- " + Row.Typed);
    // The row does not say which window has the field. Trying Message first and then Utilities
    // works because the names do not overlap.
    auto* Edit = Message->findChild<QLineEdit*>(Row.Field);
    if (!Edit) {
      Edit = Utilities->findChild<QLineEdit*>(Row.Field);
    }
    ASSERT_NE(Edit, nullptr);
    // Rows share the same two windows, so the text of the previous row has to go first.
    Edit->clear();
    QTest::keyClicks(Edit, Row.Typed);
    EXPECT_EQ(Edit->text(), Row.Expected);
  }
  // Backspace works, and so does Delete; clipboard shortcuts type nothing.
  auto* Seconds = Message->Edit_Seconds;
  // Set directly, so only the keys below are on trial: Backspace at the end makes 12 of 123, then
  // Home and Delete take the 1 and leave 2.
  Seconds->setText("123");
  Seconds->end(false);
  QTest::keyClick(Seconds, Qt::Key_Backspace);
  QTest::keyClick(Seconds, Qt::Key_Home);
  QTest::keyClick(Seconds, Qt::Key_Delete);
  EXPECT_EQ(Seconds->text(), "2");
  // Digits on purpose. They would pass the filter, so an unchanged field means that the shortcut
  // itself has no effect, not that the pasted text was refused.
  QGuiApplication::clipboard()->setText("77");
  QTest::keyClick(Seconds, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Seconds->text(), "2");
}

TEST(ActionEditors, MessageTextKeys) {
  auto Form = std::make_unique<TForm_ActionMessage>();
  QPlainTextEdit* Memo = Form->Memo_Message;
  Memo->setPlainText("first");
  // After setPlainText the cursor stands at the start, where a line break and the typed word would
  // land before "first".
  Memo->moveCursor(QTextCursor::End);
  // Plain Enter inserts nothing; Ctrl+Enter breaks the line.
  QTest::keyClick(Memo, Qt::Key_Return);
  // Key_Enter is the key of the number pad, a different code from Key_Return; both have to be
  // ignored.
  QTest::keyClick(Memo, Qt::Key_Enter);
  QTest::keyClick(Memo, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(Memo->toPlainText(), "first");
  QTest::keyClick(Memo, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClicks(Memo, "second");
  EXPECT_EQ(Memo->toPlainText(), "first\nsecond");
  // Ctrl+A selects everything, with other modifiers held too.
  for (const Qt::KeyboardModifiers Mods :
       {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier,
        Qt::ControlModifier | Qt::AltModifier}) {
    // Removes the selection of the previous round, so each combination of modifiers has to select
    // the text anew.
    Memo->moveCursor(QTextCursor::Start);
    QTest::keyClick(Memo, Qt::Key_A, Mods);
    // QTextCursor::selectedText separates lines with the Unicode paragraph separator instead of a
    // newline, hence the odd comparison.
    EXPECT_EQ(Memo->textCursor().selectedText(),
              QString("first") + QChar::ParagraphSeparator + "second");
  }
  // Tab moves on instead of typing.
  EXPECT_TRUE(Memo->tabChangesFocus());
}

// ---------------------------------------------------------------------------------------------
// Lists refilled before they drop down

TEST(ActionEditors, DropDownListsAreRefilledAndKeepTheTypedText) {
  struct TRow {
    const char* Name;
    TMake Create;
    const char* Combo;
    // The provider member has a different name in each class, so the row brings the code that sets
    // it. The cast is not checked because the same row also creates the window.
    std::function<void(QWidget*, TListProvider)> SetProvider;
  };
  const TRow Rows[] = {
      {"CloseWindow", Make<TForm_ActionCloseWindow>(), "ComboBox_Title",
       [](QWidget* W, TListProvider P) {
         qobject_cast<TForm_ActionCloseWindow*>(W)->ListWindowTitles = std::move(P);
       }},
      {"KillProcess", Make<TForm_ActionKillProcess>(), "ComboBox_Title",
       [](QWidget* W, TListProvider P) {
         qobject_cast<TForm_ActionKillProcess*>(W)->ListProcesses = std::move(P);
       }},
      {"ScreenSaver", Make<TForm_ActionScreenSaver>(), "CB_ScreenSavers",
       [](QWidget* W, TListProvider P) {
         qobject_cast<TForm_ActionScreenSaver*>(W)->ListScreenSavers = std::move(P);
       }},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    auto Form = Row.Create();
    auto* Combo = Form->findChild<QComboBox*>(Row.Combo);
    ASSERT_NE(Combo, nullptr);
    EXPECT_TRUE(Combo->isEditable());
    EXPECT_EQ(Combo->maxVisibleItems(), 10);
    // One list for each drop-down. The first has a duplicate, the second is shorter and shares one
    // entry with it, the third is empty, so entries left from an earlier filling would show up
    // each time.
    std::vector<std::vector<std::string>> Lists = {
        {"bash", "sleep", "sleep", "Xvfb"}, {"kworker/0:1", "bash"}, {}};
    std::size_t Call = 0;
    // Each call hands out the next list and counts itself, so the test sees both what was shown
    // and how often the provider was asked.
    Row.SetProvider(Form.get(), [&] { return Lists[Call++]; });
    Form->show();
    // The screen-saver box is disabled as long as the system's saver is chosen. It is enabled here
    // directly so that all three rows can be typed into alike.
    Combo->setEnabled(true);
    // The beginning of "sleep", which is in the first list: a refill that selected or completed a
    // matching entry would change the text and fail the check below.
    QTest::keyClicks(Combo->lineEdit(), "sle");
    for (const auto& Expected : Lists) {
      // Opening the list is what makes the window refill it; it is closed again so that the next
      // round opens it afresh.
      Combo->showPopup();
      Combo->hidePopup();
      std::vector<std::string> Items;
      for (int I = 0; I < Combo->count(); ++I) {
        Items.push_back(Combo->itemText(I).toStdString());
      }
      // Afresh each time, duplicates kept, never added up.
      EXPECT_EQ(Items, Expected);
      EXPECT_EQ(Combo->currentText(), "sle");
    }
    // Exactly one question per drop-down: typing, showing the window and closing the list ask for
    // nothing.
    EXPECT_EQ(Call, Lists.size());
    // Enter does not add the typed text to the list.
    QTest::keyClick(Combo->lineEdit(), Qt::Key_Return);
    // The last list was empty, so even a single entry could only come from the typed text.
    EXPECT_EQ(Combo->count(), 0);
  }
}

// Without a provider of its own the Kill Process list shows the system's processes, this test
// among them.
TEST(ActionEditors, KillProcessListsTheRunningProcesses) {
  auto Form = std::make_unique<TForm_ActionKillProcess>();
  // The handler is called directly, which fills the box without showing the window or opening the
  // list.
  Form->ComboBox_TitleDropDown();
  // The list is expected to show bare program names, so the folder is cut off this program's own
  // path. findText answers -1 if there is no such entry.
  const QString Self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  EXPECT_GE(Form->ComboBox_Title->findText(Self), 0) << Self.toStdString();
}

// ---------------------------------------------------------------------------------------------
// Screen-saver choice

struct TSaverFiles {
  // Must stay the first member: the strings below are initialised in order of declaration through
  // In(), which reads Dir.Path.
  TTempDir Dir;
  QString In(const char* Name) const { return QString::fromStdString((Dir.Path / Name).string()); }
  QString Program = In("my saver");  // executable regular file
  QString Plain = In("notes.scr");   // regular file, not executable
  QString Folder = In("savers");     // a folder

  // Runs after the path strings are set and creates the files they name. The files are empty: only
  // their kind and permissions count, and no test runs them. "missing", used below, is
  // deliberately not among them.
  TSaverFiles() {
    WriteFile(Dir.Path / "my saver", "", std::filesystem::perms::owner_all);
    WriteFile(Dir.Path / "notes.scr", "");
    std::filesystem::create_directory(Dir.Path / "savers");
  }
};

TEST(ActionEditors, ScreenSaverEnablingRuleWhenShown) {
  TSaverFiles Files;
  struct TRow {
    bool Custom;
    QString Text;
    // Whether each control is enabled once the window is docked. The first two depend on the radio
    // choice alone, Configure on the text as well.
    bool Combo, Browse, Configure;
  };
  const TRow Rows[] = {
      {false, "", false, false, false},
      {false, Files.Program, false, false, false},
      {true, "", true, true, false},
      {true, Files.Program, true, true, true},
      // Any existing file enables Configure; only drops are checked for a program.
      {true, Files.Plain, true, true, true},
      {true, Files.In("missing"), true, true, false},
      {true, Files.Folder, true, true, false},
  };
  KvEditorWidget Editor(std::make_unique<TForm_ActionScreenSaver>());
  auto* Form = FormOf<TForm_ActionScreenSaver>(Editor);
  QDialog Dialog;
  auto* Box = new QGroupBox("Configuration:", &Dialog);
  (new QVBoxLayout(&Dialog))->addWidget(Box);
  // The dialog is visible before the window is docked, so docking is what shows the window and
  // applies the enabling rule.
  Dialog.show();
  for (const TRow& Row : Rows) {
    SCOPED_TRACE((Row.Custom ? "custom " : "system ") + Row.Text.toStdString());
    // As ConfigToEditor fills the window, then the dialog docks it.
    Editor.SetChecked("RB_UseCustom", Row.Custom);
    // Both buttons are written, as an action's settings do it. The states are looked at only after
    // docking, when all three values are in place.
    Editor.SetChecked("RB_UseSystem", !Row.Custom);
    Editor.SetText("CB_ScreenSavers", Row.Text.toStdString());
    Editor.Dock(Box);
    EXPECT_EQ(Form->CB_ScreenSavers->isEnabled(), Row.Combo);
    EXPECT_EQ(Form->SB_Browse->isEnabled(), Row.Browse);
    EXPECT_EQ(Form->SB_Configure->isEnabled(), Row.Configure);
    // Filled again while docked: Configure follows the text for the custom saver only.
    Editor.SetText("CB_ScreenSavers", Files.Program.toStdString());
    // The text now names an existing file, so the radio choice alone decides.
    EXPECT_EQ(Form->SB_Configure->isEnabled(), Row.Custom);
    // The row's own text again, so Configure must be able to go back as well: for the missing file
    // it goes from off to on and off again.
    Editor.SetText("CB_ScreenSavers", Row.Text.toStdString());
    EXPECT_EQ(Form->SB_Configure->isEnabled(), Row.Configure);
    // Takes the window out before the next row is filled in, so each row goes through a showing of
    // its own. It also keeps the window from remaining inside a dialog that is destroyed before
    // Editor, since a Qt parent deletes its children.
    Editor.Undock();
  }
}

TEST(ActionEditors, ScreenSaverChoiceFollowsTheUser) {
  TSaverFiles Files;
  auto Form = std::make_unique<TForm_ActionScreenSaver>();
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  // Choosing the custom saver with an empty text enables the box and Browse, not Configure.
  QTest::mouseClick(Form->RB_UseCustom, Qt::LeftButton);
  EXPECT_TRUE(Form->CB_ScreenSavers->isEnabled());
  EXPECT_TRUE(Form->SB_Browse->isEnabled());
  EXPECT_FALSE(Form->SB_Configure->isEnabled());
  // Typing the path of an existing file enables Configure; one more letter disables it.
  QTest::keyClicks(Form->CB_ScreenSavers->lineEdit(), Files.Program);
  EXPECT_TRUE(Form->SB_Configure->isEnabled());
  // The path now ends in "my saverx", which does not exist, so the check must run at each change
  // and not just once.
  QTest::keyClicks(Form->CB_ScreenSavers->lineEdit(), "x");
  EXPECT_FALSE(Form->SB_Configure->isEnabled());
  // Picking an entry of the list counts too.
  Form->ListScreenSavers = [&] { return std::vector<std::string>{Files.Program.toStdString()}; };
  // Refilling the list must not count as a choice: the text still ends in the extra x and
  // Configure remains off.
  Form->CB_ScreenSaversDropDown();
  EXPECT_FALSE(Form->SB_Configure->isEnabled());
  Form->CB_ScreenSavers->showPopup();
  // The keys go to the list's own view, as they do when the list is open: Down marks the only
  // entry and Return takes it.
  QTest::keyClick(Form->CB_ScreenSavers->view(), Qt::Key_Down);
  QTest::keyClick(Form->CB_ScreenSavers->view(), Qt::Key_Return);
  EXPECT_EQ(Form->CB_ScreenSavers->currentText(), Files.Program);
  EXPECT_TRUE(Form->SB_Configure->isEnabled());
  // Back to the system's saver: all three off, the path kept.
  QTest::mouseClick(Form->RB_UseSystem, Qt::LeftButton);
  EXPECT_FALSE(Form->CB_ScreenSavers->isEnabled());
  EXPECT_FALSE(Form->SB_Browse->isEnabled());
  EXPECT_FALSE(Form->SB_Configure->isEnabled());
  EXPECT_EQ(Form->CB_ScreenSavers->currentText(), Files.Program);
}

TEST(ActionEditors, ConfigureStartsTheChosenProgramAsOneArgument) {
  TSaverFiles Files;
  // A name with a blank and a quote must reach the program whole.
  const QString Odd = Files.In("odd \"saver\"");
  QFile::copy(Files.Program, Odd);
  // The owner may read and execute the copy, as with a real program. No write permission is
  // needed, since nothing changes the file.
  QFile::setPermissions(Odd, QFile::ReadOwner | QFile::ExeOwner);
  auto Form = std::make_unique<TForm_ActionScreenSaver>();
  std::vector<std::vector<std::string>> Started;
  // Takes the place of the real start: the arguments are recorded and no process is created.
  Form->StartProgram = [&](const std::vector<std::string>& Args) { Started.push_back(Args); };
  Form->RB_UseCustom->setChecked(true);
  Form->CB_ScreenSavers->setEditText(Odd);
  // The text was set by code, not typed, so the handler for a changed text is called here to bring
  // Configure up to date before the check.
  Form->CB_ScreenSaversChange();
  // Fatal, because a click on a disabled button does nothing and the next check would only report
  // a missing start.
  ASSERT_TRUE(Form->SB_Configure->isEnabled());
  QTest::mouseClick(Form->SB_Configure, Qt::LeftButton);
  ASSERT_EQ(Started.size(), 1u);
  // A list with one element: the path is neither split at the blank nor given extra quotes, and
  // the quotes in the name are passed on as they are.
  EXPECT_EQ(Started[0], std::vector<std::string>{Odd.toStdString()});
}

// ---------------------------------------------------------------------------------------------
// File dialogs

TEST(ActionEditors, SelectButtonsReplaceTheFieldWithTheChosenFile) {
  struct TRow {
    const char* Name;
    TMake Create;
    const char* Button;
    const char* Field;
    QStringList Filters;
    // Whether the dialog opens at the path in the field. Run Program's field holds a whole command
    // line, and its dialog gets an empty start path.
    bool StartsFromField;
  };
  const TRow Rows[] = {
      {"PlaySound",
       Make<TForm_ActionPlaySound>(),
       "SB_Select",
       "Edit_File",
       {"Audio files (*.wav)"},
       true},
      {"RunProgram",
       Make<TForm_ActionRunProgram>(),
       "SpeedButton_Select",
       "Edit_Command",
       {"All files (*)", "Programs (*)"},
       false},
      {"OpenFile", Make<TForm_ActionOpenFile>(), "SB_Select", "Edit_File", {"Any file (*)"}, true},
      {"ScreenSaver",
       Make<TForm_ActionScreenSaver>(),
       "SB_Browse",
       "CB_ScreenSavers",
       {"Screen savers (*)"},
       true},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    KvEditorWidget Editor(Row.Create());
    QWidget* Form = Editor.widget();
    struct TCall {
      QString Initial;
      QStringList Filters;
    };
    std::vector<TCall> Calls;
    // What the dialog answers. It starts without a value, which stands for Cancel.
    std::optional<QString> Answer;
    // Answer and Calls are captured by reference, so the copy stored in the window sees an Answer
    // set later and writes into this Calls. The same picker thus plays both the cancelled and the
    // confirmed dialog.
    TFilePicker Picker = [&](QWidget* Parent, const QString& Initial, const QStringList& F) {
      EXPECT_EQ(Parent, Form);
      Calls.push_back({Initial, F});
      return Answer;
    };
    if (auto* F = qobject_cast<TForm_ActionPlaySound*>(Form)) {
      F->PickFile = Picker;
    } else if (auto* F = qobject_cast<TForm_ActionRunProgram*>(Form)) {
      F->PickFile = Picker;
    } else if (auto* F = qobject_cast<TForm_ActionOpenFile*>(Form)) {
      F->PickFile = Picker;
    } else if (auto* F = qobject_cast<TForm_ActionScreenSaver*>(Form)) {
      F->PickFile = Picker;
      // Browse is disabled while the system's saver is chosen, and a click on it would have no
      // effect.
      F->RB_UseCustom->setChecked(true);
    }
    auto* Button = Form->findChild<QToolButton*>(Row.Button);
    ASSERT_NE(Button, nullptr);
    // The button must not take the focus, so a click on it leaves the focus where it was.
    EXPECT_EQ(Button->focusPolicy(), Qt::NoFocus);
    // Contains a blank, so quotes added or a path cut at the blank would be noticed.
    Editor.SetText(Row.Field, "/old/place/the file.wav");

    // Cancelled: the field stays.
    QTest::mouseClick(Button, Qt::LeftButton);
    ASSERT_EQ(Calls.size(), 1u);
    // Calls[0] is safe to read only after the size check above. For Run Program the field is
    // filled too, but the dialog must not receive its text.
    EXPECT_EQ(Calls[0].Initial, Row.StartsFromField ? "/old/place/the file.wav" : "");
    EXPECT_EQ(Calls[0].Filters, Row.Filters);
    EXPECT_EQ(Editor.GetText(Row.Field), "/old/place/the file.wav");

    // Confirmed: the chosen path as it is, no quotes added.
    Answer = "/new/my place/chosen.wav";
    QTest::mouseClick(Button, Qt::LeftButton);
    ASSERT_EQ(Calls.size(), 2u);
    // The path has a blank and still gets no quotes, in Run Program too. A file dropped on that
    // same window is quoted, as the test of dropped files shows.
    EXPECT_EQ(Editor.GetText(Row.Field), "/new/my place/chosen.wav");
  }
}

// ---------------------------------------------------------------------------------------------
// Dropped files

// Delivers a drag and drop to the window that holds Target, at Target's centre, the way the
// platform does: the window finds the widget under the pointer that takes drops.
struct TDropResult {
  // Both start as false. If the window refuses the drag on entering, no drop is sent and
  // DropAccepted keeps this value.
  bool EnterAccepted = false;
  bool DropAccepted = false;
};

TDropResult DropOnto(QWidget* Target, const QList<QUrl>& Urls, const QString& Text = {}) {
  QWidget* Top = Target->window();
  // Null until the window has been created on the platform, so callers have to show the dialog
  // first.
  QWindow* Window = Top->windowHandle();
  EXPECT_NE(Window, nullptr);
  // The events keep only a pointer to it, so it has to live until the last one has been delivered.
  QMimeData Data;
  // Left unset for a drag without files, so that the window sees mere text and not an empty list
  // of files.
  if (!Urls.isEmpty()) {
    Data.setUrls(Urls);
  }
  if (!Text.isEmpty()) {
    Data.setText(Text);
  }
  // Events sent to the window need its coordinates, not those of the child, so the centre is
  // converted.
  const QPointF At = Target->mapTo(Top, Target->rect().center());
  TDropResult Result;
  QDragEnterEvent Enter(At.toPoint(), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Window, &Enter);
  Result.EnterAccepted = Enter.isAccepted();
  // A drag that was refused on entering ends with a leave event instead of a drop, so the window
  // is not left in the middle of a drag.
  if (Result.EnterAccepted) {
    QDropEvent Drop(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Window, &Drop);
    Result.DropAccepted = Drop.isAccepted();
  } else {
    QDragLeaveEvent Leave;
    QCoreApplication::sendEvent(Window, &Leave);
  }
  // The window handles the file once the drag is over.
  QCoreApplication::processEvents();
  return Result;
}

QList<QUrl> Files(std::initializer_list<QString> Paths) {
  QList<QUrl> Urls;
  for (const QString& P : Paths) {
    // Makes file: URLs, also for paths with blanks and quotes. Rows with another kind of URL build
    // theirs directly.
    Urls.push_back(QUrl::fromLocalFile(P));
  }
  return Urls;
}

TEST(ActionEditors, DroppedFiles) {
  // Not called Files as in the other tests, because that name would hide the function Files() used
  // in the table.
  TSaverFiles Saver;
  // 506 characters in all: 1 + 300 for the folder, 1 + 200 for the name and 4 for the extension.
  // The path must arrive whole.
  const QString Long = "/" + QString("d").repeated(300) + "/" + QString("n").repeated(200) + ".wav";
  struct TRow {
    const char* Name;
    TMake Create;
    const char* DropOn;  // the child the pointer is over
    QList<QUrl> Urls;
    // Like the file list, this may be empty; DropOnto passes on only what is there.
    QString Text;  // a plain-text drag, for the rows without files
    const char* Field;
    QString Expected;
    QString Warning;  // empty: none
  };
  // Marks a field that was left alone: no row drops a file of that name, so finding it afterwards
  // means that nothing was taken.
  const QString Old = "old";
  // Of several files the first is taken. Sounds are judged by the extension, in capitals too, and
  // need not exist. Run Program puts the path in quotes and doubles those inside, so say "hi"
  // becomes say ""hi"" within the outer pair. A screen saver must be an executable regular file,
  // so notes.scr and the folder are refused with a warning. The child under the pointer does not
  // matter: labels and buttons work as well as the field.
  const std::vector<TRow> Rows = {
      {"PlaySound",
       Make<TForm_ActionPlaySound>(),
       "Edit_File",
       Files({"/snd/one.wav", "/snd/two.wav", "/snd/three.wav"}),
       {},
       "Edit_File",
       "/snd/one.wav",
       {}},
      {"PlaySound",
       Make<TForm_ActionPlaySound>(),
       "CheckBox_Wait",
       Files({"/snd/LOUD.WAV"}),
       {},
       "Edit_File",
       "/snd/LOUD.WAV",
       {}},
      {"PlaySound",
       Make<TForm_ActionPlaySound>(),
       "Edit_File",
       Files({"/music/song.mp3"}),
       {},
       "Edit_File",
       Old,
       "Dropped file is not a *.wav file!\r\r/music/song.mp3"},
      {"PlaySound",
       Make<TForm_ActionPlaySound>(),
       "Label1",
       Files({Long}),
       {},
       "Edit_File",
       Long,
       {}},
      {"PlaySound",
       Make<TForm_ActionPlaySound>(),
       "Edit_File",
       {QUrl("https://x.test/a.wav")},
       {},
       "Edit_File",
       Old,
       {}},
      {"PlaySound",
       Make<TForm_ActionPlaySound>(),
       "Edit_File",
       {},
       "/snd/typed.wav",
       "Edit_File",
       Old,
       {}},
      {"RunProgram",
       Make<TForm_ActionRunProgram>(),
       "Edit_Command",
       Files({"/opt/my tool/run"}),
       {},
       "Edit_Command",
       "\"/opt/my tool/run\"",
       {}},
      {"RunProgram",
       Make<TForm_ActionRunProgram>(),
       "Label2",
       Files({"/tmp/say \"hi\""}),
       {},
       "Edit_Command",
       "\"/tmp/say \"\"hi\"\"\"",
       {}},
      {"OpenFile",
       Make<TForm_ActionOpenFile>(),
       "Edit_File",
       Files({"/docs/film.avi"}),
       {},
       "Edit_File",
       "/docs/film.avi",
       {}},
      // Taken while the system's saver is chosen, into the disabled box.
      {"ScreenSaver",
       Make<TForm_ActionScreenSaver>(),
       "CB_ScreenSavers",
       Files({Saver.Program}),
       {},
       "CB_ScreenSavers",
       Saver.Program,
       {}},
      {"ScreenSaver",
       Make<TForm_ActionScreenSaver>(),
       "RB_UseSystem",
       Files({Saver.Plain}),
       {},
       "CB_ScreenSavers",
       Old,
       "Dropped file is not a screen-saver program!\r\r" + Saver.Plain},
      {"ScreenSaver",
       Make<TForm_ActionScreenSaver>(),
       "RB_UseSystem",
       Files({Saver.Folder}),
       {},
       "CB_ScreenSavers",
       Old,
       "Dropped file is not a screen-saver program!\r\r" + Saver.Folder},
      // The other windows take no files, not even into their fields.
      {"CloseWindow",
       Make<TForm_ActionCloseWindow>(),
       "ComboBox_Title",
       Files({"/snd/one.wav"}),
       {},
       "ComboBox_Title",
       Old,
       {}},
      {"KillProcess",
       Make<TForm_ActionKillProcess>(),
       "ComboBox_Title",
       Files({"/usr/bin/sleep"}),
       {},
       "ComboBox_Title",
       Old,
       {}},
      {"Message",
       Make<TForm_ActionMessage>(),
       "Memo_Message",
       Files({"/docs/a.txt"}),
       {},
       "Memo_Message",
       Old,
       {}},
      {"Message",
       Make<TForm_ActionMessage>(),
       "Edit_Seconds",
       Files({"/docs/a.txt"}),
       {},
       "Edit_Seconds",
       Old,
       {}},
      {"Utilities",
       Make<TForm_ActionUtilities>(),
       "Edit_PauseSeconds",
       Files({"/docs/a.txt"}),
       {},
       "Edit_PauseSeconds",
       Old,
       {}},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(std::string(Row.Name) + " onto " + Row.DropOn + ": " +
                 (Row.Urls.isEmpty() ? Row.Text : Row.Urls.first().toString()).toStdString());
    KvEditorWidget Editor(Row.Create());
    QWidget* Form = Editor.widget();
    std::vector<QString> Warnings;
    // Takes the place of the warning shown to the user, so the text can be compared and a second
    // warning would be counted.
    auto Recorder = [&](QWidget*, const QString& Text) { Warnings.push_back(Text); };
    if (auto* F = qobject_cast<TForm_ActionPlaySound*>(Form)) {
      F->Warn = Recorder;
    } else if (auto* F = qobject_cast<TForm_ActionScreenSaver*>(Form)) {
      F->Warn = Recorder;
    }
    // Docked in a dialog, as the user sees it.
    QDialog Dialog;
    auto* Box = new QGroupBox("Configuration:", &Dialog);
    auto* Layout = new QVBoxLayout(&Dialog);
    Layout->addWidget(Box);
    // From here on the window belongs to the dialog's layout, so the drop reaches it through the
    // dialog's window, as DropOnto expects.
    Editor.Dock(Box);
    // Set through the interface, which is not subject to the typing filter: even the digits-only
    // seconds field holds "old" here.
    Editor.SetText(Row.Field, Old.toStdString());
    Dialog.resize(360, 300);
    Dialog.show();
    // Needed before the drop: it makes sure the window handle exists and the children have their
    // places, from which the drop position is worked out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
    QWidget* Target = Form->findChild<QWidget*>(Row.DropOn);
    ASSERT_NE(Target, nullptr);

    // A warning counts as taken. The mp3 file leaves the field at "old", but its drag is accepted
    // and refused only after the drop; the https address and the plain text are turned away on
    // entering.
    const bool Takes = Row.Expected != Old || !Row.Warning.isEmpty();
    const TDropResult Result = DropOnto(Target, Row.Urls, Row.Text);
    EXPECT_EQ(Result.EnterAccepted, Takes);
    EXPECT_EQ(Result.DropAccepted, Takes);
    EXPECT_EQ(QString::fromStdString(Editor.GetText(Row.Field)), Row.Expected);
    if (Row.Warning.isEmpty()) {
      EXPECT_TRUE(Warnings.empty());
    } else {
      // Fatal, so that Warnings[0] is not read from an empty list.
      ASSERT_EQ(Warnings.size(), 1u);
      EXPECT_EQ(Warnings[0], Row.Warning);
    }
    // After a refused file the text is still "old", which names no file, so Configure is on for
    // the program's row only. That row shows an exception to the usual rule: the button is enabled
    // although the system's saver remains chosen, because a drop does not switch the radio
    // buttons.
    if (auto* F = qobject_cast<TForm_ActionScreenSaver*>(Form)) {
      // Configure follows the dropped path whichever button is chosen.
      EXPECT_EQ(F->SB_Configure->isEnabled(), Row.Expected == Saver.Program);
      EXPECT_TRUE(F->RB_UseSystem->isChecked());
    }
    // Takes the window back before Dialog goes out of scope. Dialog was declared after Editor and
    // is destroyed first, so a window still inside would be deleted with it.
    Editor.Undock();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs the program outside the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    // Lets the tests run without a display. It has to be set before QApplication is constructed,
    // which is when the platform is chosen; a platform given by the environment is kept.
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // No widget can be created before it, and the tests create theirs inside RUN_ALL_TESTS, so it
  // lives in main around all of them. It removes the arguments it knows from argc and argv, and
  // GoogleTest then reads the rest.
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
