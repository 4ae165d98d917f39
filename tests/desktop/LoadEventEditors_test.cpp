// The Winamp Stops, CPU Usage, User Inactive and Battery Low events with their real editor
// windows on the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "desktop/editors/EditorRegistry.h"
#include "engine/MyKvEventsLoad.h"
#include "engine/MyKvEventsPower.h"
#include "kit/FakeContext.h"

namespace {

struct LoadEventEditors : ::testing::Test {
  TFakeContext F;
  TKvEditorFactory Factory;
  // Takes the address of Factory, which therefore has to be declared above it.
  TKvContext Ctx{F.Context, &Factory};
  LoadEventEditors() { RegisterEditors(Factory); }
};

template <class TEvent>
void RoundTrip(const TKvContext& Ctx, const std::vector<std::string>& Texts) {
  // One item serves all the texts, so each must fully replace the values the previous one left in
  // the window.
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

TEST_F(LoadEventEditors, SettingsRoundTripThroughTheWindows) {
  // Values beyond the steppers' ranges survive too: the events read the edit texts.
  RoundTrip<TKvEventWinampStops>(Ctx,
                                 {"SECONDS=10;", "SECONDS=0;", "SECONDS=999;", "SECONDS=5000;"});
  // 40000 is above 32767, the most an up-down can hold, so it can come back only from the edit's
  // text.
  RoundTrip<TKvEventCPUUsage>(
      Ctx, {"DIRECTION=False;USAGE=5;SECONDS=10;", "DIRECTION=True;USAGE=99;SECONDS=1;",
            "DIRECTION=True;USAGE=0;SECONDS=0;", "DIRECTION=False;USAGE=100;SECONDS=40000;"});
  RoundTrip<TKvEventUserInactive>(
      Ctx, {"TIME=0:10:00;", "TIME=0:00:00;", "TIME=9999:59:59;", "TIME=1:02:03;"});
  RoundTrip<TKvEventBatteryLow>(
      Ctx, {"PERCENTAGE=1;OFFLINEONLY=False;", "PERCENTAGE=50;OFFLINEONLY=True;",
            "PERCENTAGE=0;OFFLINEONLY=True;"});
}

TEST_F(LoadEventEditors, WhatTheUserEntersReachesTheSettings) {
  QGroupBox Box;
  Box.resize(289, 153);
  auto* Layout = new QVBoxLayout(&Box);
  Layout->setContentsMargins(0, 0, 0, 0);
  Box.show();
  // Types the characters as key presses, because text set by code would bypass the digits filter.
  // It finds the field through the box, so the editor must be shown there first.
  auto Retype = [&](const char* Name, const char* Text) {
    auto* Edit = Box.findChild<QLineEdit*>(Name);
    ASSERT_NE(Edit, nullptr) << Name;
    Edit->clear();
    QTest::keyClicks(Edit, Text);
  };

  TKvEventCPUUsage Cpu(Ctx);
  Cpu.SetConfigString("DIRECTION=False;USAGE=5;SECONDS=10;");
  Cpu.ShowEditor(&Box);
  Cpu.ConfigToEditor();
  QTest::mouseClick(Box.findChild<QRadioButton*>("RB_Above"), Qt::LeftButton);
  // The filter drops the "x", which leaves 80.
  Retype("UsageEditor", "8x0");
  // Clears the field and types nothing. The empty text is read back as 1 second, not 0 and not the
  // earlier 10.
  Retype("SecondsEditor", "");
  Cpu.EditorToConfig();
  EXPECT_EQ(Cpu.GetConfigString(), "DIRECTION=True;USAGE=80;SECONDS=1;");
  // Hidden before the next editor is shown: the Winamp window has a "SecondsEditor" too, and the
  // search by name must not find this one.
  Cpu.HideEditor();

  TKvEventWinampStops Winamp(Ctx);
  Winamp.ShowEditor(&Box);
  Winamp.ConfigToEditor();
  Retype("SecondsEditor", "45");
  Winamp.EditorToConfig();
  EXPECT_EQ(Winamp.GetConfigString(), "SECONDS=45;");
  Winamp.HideEditor();

  TKvEventBatteryLow Battery(Ctx);
  Battery.ShowEditor(&Box);
  Battery.ConfigToEditor();
  // The click below goes to the middle of the check box, so the layout must have placed it first.
  Layout->activate();
  Retype("PercentageEditor", "15");
  QTest::mouseClick(Box.findChild<QCheckBox*>("CheckBox_OfflineOnly"), Qt::LeftButton);
  Battery.EditorToConfig();
  EXPECT_EQ(Battery.GetConfigString(), "PERCENTAGE=15;OFFLINEONLY=True;");
  Battery.HideEditor();

  TKvEventUserInactive Inactive(Ctx);
  Inactive.SetConfigString("TIME=0:10:00;");
  Inactive.ShowEditor(&Box);
  Inactive.ConfigToEditor();
  Retype("Edit_Hours", "2");
  // The minutes are not touched, so the 10 from the settings remains between the new hours and
  // seconds.
  Retype("Edit_Secs", "7");
  Inactive.EditorToConfig();
  EXPECT_EQ(Inactive.GetConfigString(), "TIME=2:10:07;");
  // A negative time from a hand-edited text shows as 0:00:00.
  Inactive.SetConfigString("TIME=596524:00:00;");
  Inactive.ConfigToEditor();
  Inactive.EditorToConfig();
  EXPECT_EQ(Inactive.GetConfigString(), "TIME=0:00:00;");
  Inactive.HideEditor();
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs the program outside the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    // Set before QApplication exists, because the platform is chosen while it is being
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
