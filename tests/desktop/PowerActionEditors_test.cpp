// The power and logon actions with their real editor windows: settings into the controls and
// back, with the windows docked into a host box as the Items dialog docks them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "desktop/editors/EditorRegistry.h"
#include "engine/MyKvActionsPower.h"
#include "engine/MyQueryStr.h"
#include "kit/FakeContext.h"

namespace {

// Checks that the settings of the power, logon and screen saver actions pass through their editor
// controls and come back unchanged. The fixture registers the editors and action types, and a test
// asks for one by ID, which docks that type's window into the shared box. The tests then load
// settings, push them into the controls, disturb the settings, and read the controls back to
// compare the text. Clicks on the controls check the same path from the user's side.
class PowerActionEditors : public ::testing::Test {
 protected:
  PowerActionEditors() {
    RegisterEditors(Factory);
    RegisterActionTypes(Types, Ctx);
    // On screen, as in the Items dialog, so the controls have their size and take clicks.
    Box.resize(289, 153);
    Box.show();
  }
  // Members go in reverse order, so Box dies before Types. A Qt parent deletes its children, so
  // the editors are hidden and the list freed while the box still exists.
  ~PowerActionEditors() override {
    for (auto& Type : Types)
      Type->HideEditor();
    FreeActionList(Types);
  }

  // The registry prototype, docked into the box as for editing.
  TKvActionObject& Docked(const std::string& ID) {
    for (auto& Type : Types) {
      if (Type->ID == ID) {
        // Shutdown, Reboot and Logoff share the name CheckBox_Force, and Sleep and Hibernate share
        // CB_Force. With two windows docked, a lookup by name could find the wrong one.
        for (auto& Other : Types)
          Other->HideEditor();
        Type->ShowEditor(&Box);
        // Pending show and layout events run here, so Click reads a settled height.
        QApplication::processEvents();
        return *Type;
      }
    }
    // This records the failure without ending the test, so a reference must still be returned. It
    // relies on Types not being empty.
    ADD_FAILURE() << "no type " << ID;
    return *Types.front();
  }
  // A click on the button's indicator, as the user makes it.
  static void Click(QAbstractButton* Button) {
    // A check box takes clicks only on its indicator and label, so the centre of a wide one could
    // miss.
    QTest::mouseClick(Button, Qt::LeftButton, {}, QPoint(6, Button->height() / 2));
  }
  template <class T>
  T* Control(const char* Name) {
    auto* W = Box.findChild<T*>(Name);
    EXPECT_NE(W, nullptr) << Name;
    return W;
  }

  TFakeContext F;
  TKvEditorFactory Factory;
  // Ctx takes the address of Factory and uses F, so both are declared before it.
  TKvContext Ctx{F.Context, &Factory, nullptr};
  TKvActions Types;
  QGroupBox Box;
};

TEST_F(PowerActionEditors, CheckBoxesCarryTheFlags) {
  struct TCase {
    const char* ID;
    const char* Text;
    std::vector<std::pair<const char*, bool>> Boxes;
  };
  const TCase Cases[] = {
      {"Shutdown", "FORCE=True;", {{"CheckBox_Force", true}}},
      {"Shutdown", "FORCE=False;", {{"CheckBox_Force", false}}},
      {"Reboot", "FORCE=True;", {{"CheckBox_Force", true}}},
      {"Logoff", "FORCE=True;", {{"CheckBox_Force", true}}},
      {"Logoff", "FORCE=False;", {{"CheckBox_Force", false}}},
      {"Sleep",
       "FORCE=True;DISABLEWAKEEVENT=False;",
       {{"CB_Force", true}, {"CB_DisableWakeEvent", false}}},
      {"Sleep",
       "FORCE=False;DISABLEWAKEEVENT=True;",
       {{"CB_Force", false}, {"CB_DisableWakeEvent", true}}},
      {"Hibernate",
       "FORCE=True;DISABLEWAKEEVENT=True;",
       {{"CB_Force", true}, {"CB_DisableWakeEvent", true}}},
      {"Hibernate",
       "FORCE=False;DISABLEWAKEEVENT=False;",
       {{"CB_Force", false}, {"CB_DisableWakeEvent", false}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.ID) + " " + C.Text);
    TKvActionObject& Action = Docked(C.ID);
    ASSERT_TRUE(Action.EditorVisible());
    Action.SetConfigString(C.Text);
    Action.ConfigToEditor();
    for (const auto& [Name, Value] : C.Boxes)
      EXPECT_EQ(Control<QCheckBox>(Name)->isChecked(), Value) << Name;
    // Both flags go on, so a False can come back only from a box:
    // FORCE=False;DISABLEWAKEEVENT=True; must return from True and True. Types without the wake
    // flag must still write FORCE alone.
    Action.SetConfigString("FORCE=1;DISABLEWAKEEVENT=1;");
    Action.EditorToConfig();
    EXPECT_EQ(Action.GetConfigString(), C.Text);
    // What the user clicks is what is kept.
    for (const auto& [Name, Value] : C.Boxes)
      Click(Control<QCheckBox>(Name));
    Action.EditorToConfig();
    for (const auto& [Name, Value] : C.Boxes)
      EXPECT_EQ(Control<QCheckBox>(Name)->isChecked(), !Value) << Name;
    // Reloading the boxes from the settings proves the clicks were stored; old values would undo
    // them here.
    Action.ConfigToEditor();
    for (const auto& [Name, Value] : C.Boxes)
      EXPECT_EQ(Control<QCheckBox>(Name)->isChecked(), !Value) << Name;
  }
}

TEST_F(PowerActionEditors, ScreenSaverChoiceAndPath) {
  TKvActionObject& Action = Docked("ScreenSaver");
  auto* System = Control<QRadioButton>("RB_UseSystem");
  auto* Custom = Control<QRadioButton>("RB_UseCustom");
  auto* Savers = Control<QComboBox>("CB_ScreenSavers");
  ASSERT_TRUE(System && Custom && Savers);

  struct TCase {
    bool UseCustom;
    const char* Path;
  };
  // Each case follows the one before, so every switch of the buttons is crossed.
  const TCase Cases[] = {
      {true, "/opt/savers/clock"},
      {false, "/opt/savers/stars"},
      {true, ""},
      {true, "/a b/\"q\";x"},
      {false, ""},
  };
  for (const TCase& C : Cases) {
    // The path is escaped because a raw semicolon, as in the fourth case, would end the field
    // early.
    const std::string Text = std::string("USECUSTOM=") + (C.UseCustom ? "True" : "False") +
                             ";CUSTOMPATH=" + TQueryStr::Escape(C.Path) + ";";
    SCOPED_TRACE(Text);
    Action.SetConfigString(Text);
    Action.ConfigToEditor();
    EXPECT_EQ(Custom->isChecked(), C.UseCustom);
    EXPECT_EQ(System->isChecked(), !C.UseCustom);
    EXPECT_EQ(Savers->currentText().toStdString(), C.Path);
    // The window's own rule follows the buttons.
    EXPECT_EQ(Savers->isEnabled(), C.UseCustom);
    // Both texts carry another path, and the system case also the opposite choice, so Text has to
    // be rebuilt from the controls.
    Action.SetConfigString(C.UseCustom ? "CUSTOMPATH=other;" : "USECUSTOM=1;CUSTOMPATH=other;");
    Action.EditorToConfig();
    EXPECT_EQ(Action.GetConfigString(), Text);
  }
}

TEST_F(PowerActionEditors, SwitchingToTheSystemScreenSaverKeepsThePath) {
  TKvActionObject& Action = Docked("ScreenSaver");
  // The cast is unchecked and relies on the ID naming this class.
  auto& Saver = static_cast<TKvActionScreenSaver&>(Action);
  Saver.UseCustom = true;
  Saver.CustomPath = "/opt/savers/clock";
  Action.ConfigToEditor();

  Click(Control<QRadioButton>("RB_UseSystem"));
  Action.EditorToConfig();
  EXPECT_FALSE(Saver.UseCustom);
  EXPECT_EQ(Saver.CustomPath, "/opt/savers/clock");
  EXPECT_EQ(Action.GetConfigString(), "USECUSTOM=False;CUSTOMPATH=/opt/savers/clock;");

  // Saved and shown again; switching back finds the path where it was.
  Action.SetConfigString(Action.GetConfigString());
  Action.ConfigToEditor();
  Click(Control<QRadioButton>("RB_UseCustom"));
  Action.EditorToConfig();
  EXPECT_EQ(Action.GetConfigString(), "USECUSTOM=True;CUSTOMPATH=/opt/savers/clock;");
  EXPECT_EQ(Action.GetDescription(), "Use custom: /opt/savers/clock");
}

TEST_F(PowerActionEditors, LockAndMonitorHaveNoWindow) {
  for (const char* ID : {"Lock", "Monitor"}) {
    SCOPED_TRACE(ID);
    TKvActionObject& Action = Docked(ID);
    EXPECT_FALSE(Action.EditorVisible());
    // Without a window both calls must do nothing and leave the settings empty.
    Action.ConfigToEditor();
    Action.EditorToConfig();
    EXPECT_EQ(Action.GetConfigString(), "");
  }
  // Each test gets a fresh fixture, so no other test's window can be in the box.
  EXPECT_TRUE(Box.findChildren<QWidget*>().isEmpty());
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs the program outside the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    // Qt picks its platform plugin when QApplication is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
