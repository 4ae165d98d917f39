// The system actions with their real editor windows: settings into the controls and back, with
// the windows docked into a host box as the Items dialog docks them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "desktop/editors/EditorRegistry.h"
#include "engine/MyKvActionsSystem.h"
#include "kit/FakeContext.h"

namespace {

// One prototype of each registered action type is shared by all the steps of a test, and its
// window is docked into Box on demand. Ctx is built from F.Context and the address of Factory, so
// both must stay declared before it.
class SystemActionEditors : public ::testing::Test {
 protected:
  SystemActionEditors() {
    RegisterEditors(Factory);
    RegisterActionTypes(Types, Ctx);
    Box.resize(289, 153);
    Box.show();
  }
  ~SystemActionEditors() override {
    // Runs while Box still exists, since members are destroyed only after this body. Windows leave
    // the box first, then the actions are freed.
    for (auto& Type : Types)
      Type->HideEditor();
    FreeActionList(Types);
  }

  // The registry prototype, docked into the box as for editing.
  TKvActionObject& Docked(const std::string& ID) {
    for (auto& Type : Types) {
      if (Type->ID == ID) {
        // Several types use the same control names, such as Edit_File in PlaySound and OpenFile.
        // With every window hidden first, a lookup by name in Box can only find the controls of
        // the type just docked.
        for (auto& Other : Types)
          Other->HideEditor();
        Type->ShowEditor(&Box);
        QApplication::processEvents();
        return *Type;
      }
    }
    // The failure does not end the test, and a reference has to be returned, so the first type
    // stands in. This needs a list that is not empty.
    ADD_FAILURE() << "no type " << ID;
    return *Types.front();
  }
  template <class T>
  T* Control(const std::string& Name) {
    // Searches all levels below Box. A missing control is recorded as a failure but still returned
    // as null, so a caller that goes on to use it needs its own check.
    auto* W = Box.findChild<T*>(QString::fromStdString(Name));
    EXPECT_NE(W, nullptr) << Name;
    return W;
  }
  // The text a control shows: an edit's or an editable combo box's.
  std::string TextOf(const std::string& Name) {
    // An editable combo box has a line edit of its own as a child. An edit with such a parent is
    // passed over, so that the combo box branch below answers for it.
    if (auto* Edit = Box.findChild<QLineEdit*>(QString::fromStdString(Name));
        Edit && !qobject_cast<QComboBox*>(Edit->parent()))
      return Edit->text().toStdString();
    if (auto* Combo = Box.findChild<QComboBox*>(QString::fromStdString(Name)))
      return Combo->currentText().toStdString();
    ADD_FAILURE() << "no text control " << Name;
    return {};
  }

  TFakeContext F;
  TKvEditorFactory Factory;
  TKvContext Ctx{F.Context, &Factory, nullptr};
  TKvActions Types;
  QGroupBox Box;
};

TEST_F(SystemActionEditors, SettingsReachTheControlsAndComeBack) {
  struct TCase {
    const char* ID;
    std::string Text;
    std::vector<std::pair<std::string, bool>> Checks;
    std::vector<std::pair<std::string, std::string>> Texts;
  };
  // The Volume rows take the same prototype from True to False and back to True, so each radio
  // button is seen going on and off.
  const TCase Cases[] = {
      {"Volume", "MUTE=True;", {{"RadioButton_Mute", true}, {"RadioButton_UnMute", false}}, {}},
      {"Volume", "MUTE=False;", {{"RadioButton_Mute", false}, {"RadioButton_UnMute", true}}, {}},
      {"Volume", "MUTE=True;", {{"RadioButton_Mute", true}, {"RadioButton_UnMute", false}}, {}},
      {"PlaySound",
       "FILE=/home/u/Sounds/ding dong.wav;WAIT=True;",
       {{"CheckBox_Wait", true}},
       {{"Edit_File", "/home/u/Sounds/ding dong.wav"}}},
      {"PlaySound", "FILE=;WAIT=False;", {{"CheckBox_Wait", false}}, {{"Edit_File", ""}}},
      {"RunProgram",
       "COMMAND=\"/opt/my tools/backup\" --all;WAIT=False;",
       {{"CheckBox_Wait", false}},
       {{"Edit_Command", "\"/opt/my tools/backup\" --all"}}},
      {"RunProgram",
       "COMMAND=sync;WAIT=True;",
       {{"CheckBox_Wait", true}},
       {{"Edit_Command", "sync"}}},
      {"OpenFile", "FILENAME=/d/report.pdf;", {}, {{"Edit_File", "/d/report.pdf"}}},
      {"CloseWindow", "WINDOWTITLE=*Editor?;", {}, {{"ComboBox_Title", "*Editor?"}}},
      {"KillProcess", "PROCESSNAME=GEDIT;", {}, {{"ComboBox_Title", "GEDIT"}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.ID) + " " + C.Text);
    TKvActionObject& Action = Docked(C.ID);
    ASSERT_TRUE(Action.EditorVisible());
    Action.SetConfigString(C.Text);
    Action.ConfigToEditor();
    for (const auto& [Name, Value] : C.Checks) {
      auto* Button = Control<QAbstractButton>(Name);
      ASSERT_NE(Button, nullptr);
      EXPECT_EQ(Button->isChecked(), Value) << Name;
    }
    for (const auto& [Name, Value] : C.Texts)
      EXPECT_EQ(TextOf(Name), Value) << Name;
    // One string carries the keys of all the types, so each row has its own settings overwritten.
    // If EditorToConfig left FILE=x in place, for example, the comparison below would show it.
    Action.SetConfigString(
        "MUTE=1;WAIT=1;FILE=x;COMMAND=x;FILENAME=x;WINDOWTITLE=x;PROCESSNAME=x;");
    Action.EditorToConfig();
    EXPECT_EQ(Action.GetConfigString(), C.Text);
  }
}

TEST_F(SystemActionEditors, WhatTheUserChoosesIsWhatIsKept) {
  TKvActionObject& Volume = Docked("Volume");
  Volume.SetConfigString("MUTE=True;");
  Volume.ConfigToEditor();
  // A radio button reacts only to clicks on its indicator and label. The point 6 pixels from the
  // left edge at half height hits it however wide the button is, where the default centre could
  // miss.
  QTest::mouseClick(Control<QRadioButton>("RadioButton_UnMute"), Qt::LeftButton, {},
                    QPoint(6, Control<QRadioButton>("RadioButton_UnMute")->height() / 2));
  Volume.EditorToConfig();
  EXPECT_EQ(Volume.GetConfigString(), "MUTE=False;");
  EXPECT_EQ(Volume.GetDescription(), "Unmute master volume");

  TKvActionObject& Sound = Docked("PlaySound");
  Sound.SetConfigString("FILE=;WAIT=True;");
  Sound.ConfigToEditor();
  auto* File = Control<QLineEdit>("Edit_File");
  File->clear();
  QTest::keyClicks(File, "/s/bell.wav");
  Control<QCheckBox>("CheckBox_Wait")->setChecked(false);
  Sound.EditorToConfig();
  EXPECT_EQ(Sound.GetConfigString(), "FILE=/s/bell.wav;WAIT=False;");
  // The description shows the file name without its directory: /s/bell.wav becomes "bell.wav",
  // quotes included.
  EXPECT_EQ(Sound.GetDescription(), "\"bell.wav\"");

  TKvActionObject& Kill = Docked("KillProcess");
  Kill.ConfigToEditor();
  auto* Combo = Control<QComboBox>("ComboBox_Title");
  // No settings were given to this action, so whatever ConfigToEditor put in the box is removed
  // before typing.
  Combo->setEditText("");
  QTest::keyClicks(Combo, "gedit");
  Kill.EditorToConfig();
  EXPECT_EQ(Kill.GetConfigString(), "PROCESSNAME=gedit;");
}

TEST_F(SystemActionEditors, HangUpHasNoWindow) {
  TKvActionObject& Action = Docked("HangUp");
  EXPECT_FALSE(Action.EditorVisible());
  // Docked has hidden every other window, so a widget found here could only come from HangUp
  // itself.
  EXPECT_TRUE(Box.findChildren<QWidget*>().isEmpty());
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs the program outside the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    // Must come before QApplication is constructed, because the platform plugin is chosen there. A
    // value already set in the environment is kept.
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
