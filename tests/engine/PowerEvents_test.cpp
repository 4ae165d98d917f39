// The User Inactive and Battery Low events on the fake loop with virtual time, with a fake idle
// source and power-supply trees in a temporary folder.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/MyKvEventsPower.h"
#include "kit/FakeContext.h"
#include "kit/FakeIdleTime.h"
#include "kit/FakeItems.h"
#include "kit/TempEnv.h"
#include "platform/Power.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t Second = 1000;
// Times are in milliseconds of virtual time, the unit Advance takes, so no test waits on a real
// clock.
constexpr std::uint32_t Hour = 3600 * 1000;

// Shared base of both groups. An event from Make raises Changes by one for each OnChange call, so
// a test can tell a state that was reported from one that changed silently.
struct PowerEvents : ::testing::Test {
  TFakeContext F;
  TFakeEditors Editors;
  // Its initializer uses F and Editors, so it has to stay declared after both.
  TKvContext Ctx{F.Context, &Editors.Factory};
  int Changes = 0;

  PowerEvents() {
    Editors.Add("UserInactive");
    Editors.Add("BatteryLow");
  }
  template <class T>
  std::unique_ptr<T> Make(const std::string& Settings) {
    auto E = std::make_unique<T>(Ctx);
    // The settings go in before OnChange is attached, so loading them cannot add to Changes. The
    // handler captures the fixture, which means the event must not outlive the test; the tests
    // hold it in a local pointer.
    E->SetConfigString(Settings);
    E->OnChange = [this](TKvEventObject&) { ++Changes; };
    return E;
  }
  void Advance(std::uint64_t Ms) { F.Loop.advance(Ms); }
};

// ---------------------------------------------------------------------------------------------
// User Inactive

struct UserInactive : PowerEvents {
  // The base class is built first, so F.Loop already exists here. User is a reference into Idle's
  // source and depends on Idle being declared before it.
  TFakeIdleScope Idle{F.Loop};
  TFakeIdleTime& User = *Idle.Source;
};

// The meter counts from Start or from the last input, whichever is later. The user has been away
// for an hour here, yet the status opens at 0:00:00 and the event needs the full ten seconds. The
// state is checked once a second, and OnChange fires only when it flips, so five more idle seconds
// leave Changes at 1.
TEST_F(UserInactive, CountsFromStartAndTriggersAtTheSetTime) {
  User.IdleFor(Hour);  // away long before the start
  auto E = Make<TKvEventUserInactive>("TIME=0:00:10;");
  EXPECT_EQ(E->GetStatus(), "");
  E->Start();
  EXPECT_TRUE(E->Active);
  EXPECT_EQ(E->GetStatus(), "Inactive for 0:00:00");
  Advance(9 * Second);
  EXPECT_FALSE(E->Triggered);
  EXPECT_EQ(E->GetStatus(), "Inactive for 0:00:09");
  Advance(1 * Second);
  EXPECT_TRUE(E->Triggered);
  EXPECT_EQ(Changes, 1);
  Advance(5 * Second);
  EXPECT_TRUE(E->Triggered);
  EXPECT_EQ(Changes, 1);
  // A touch of the mouse: the next check falls back, and the count restarts from the touch.
  Advance(500);
  // The input falls between two checks, 15.5 seconds after Start. The status reads the meter
  // directly and shows zero at once, while Triggered waits for the check at 16 seconds.
  User.Input();
  EXPECT_EQ(E->GetStatus(), "Inactive for 0:00:00");
  Advance(500);
  EXPECT_FALSE(E->Triggered);
  EXPECT_EQ(Changes, 2);
  // This ends on the check at 25 seconds, when the user has been idle for 9.5 seconds, still under
  // the limit. The check at 26 seconds sees 10.5 and triggers, so an input between checks delays
  // the event by up to a second more than the set time.
  Advance(9 * Second);
  EXPECT_FALSE(E->Triggered);
  Advance(1 * Second);
  EXPECT_TRUE(E->Triggered);
  E->Stop();
  EXPECT_FALSE(E->Active);
  EXPECT_TRUE(E->Triggered);  // Stop reports nothing and leaves the state
  // The meter exists only while the event runs, and without it the status is empty.
  EXPECT_EQ(E->Inactivity, nullptr);
  EXPECT_EQ(E->GetStatus(), "");
}

// Even a time of zero does not trigger inside Start: the earliest moment is the first check, one
// second later.
TEST_F(UserInactive, TimeRules) {
  struct TRow {
    const char* Settings;
    std::uint64_t TriggersAfter;  // 0: never within the hour watched
  };
  // In the last row 596524 hours are 2147486400 seconds, just over the signed maximum of
  // 2147483647. The value wraps to a negative number, and read as unsigned it is again some two
  // thousand million seconds, so an hour of watching never reaches it.
  const TRow Rows[] = {
      {"TIME=0:00:00;", 1 * Second},  // at the first check
      {"", 1 * Second},               // a missing key reads as 0
      {"TIME=10;", 1 * Second},       // not three parts: 0
      {"TIME=0:10:00;", 600 * Second},
      // Above the signed 32-bit range: negative, compared as a huge unsigned number.
      {"TIME=596524:00:00;", 0},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Settings);
    User.IdleFor(Hour);
    auto E = Make<TKvEventUserInactive>(Row.Settings);
    // The counter belongs to the fixture and would otherwise carry over from the row before.
    Changes = 0;
    E->Start();
    if (Row.TriggersAfter == 0) {
      Advance(3600 * Second);
      EXPECT_FALSE(E->Triggered);
      EXPECT_EQ(Changes, 0);
      continue;
    }
    // Stops one millisecond short and then steps onto the check itself. For 0:10:00 that is 599999
    // and then 600000 milliseconds, which pins the trigger to the exact check.
    Advance(Row.TriggersAfter - 1);
    EXPECT_FALSE(E->Triggered);
    Advance(1);
    EXPECT_TRUE(E->Triggered);
    Advance(60 * Second);
    EXPECT_TRUE(E->Triggered);  // and stays so
    EXPECT_EQ(Changes, 1);
  }
}

TEST_F(UserInactive, ASecondStartReplacesTheMeter) {
  User.IdleFor(Hour);
  auto E = Make<TKvEventUserInactive>("TIME=0:00:05;");
  E->Start();
  Advance(5 * Second);
  EXPECT_TRUE(E->Triggered);
  // Moves the clock on so that the two meters get different start ticks; the comparison below
  // depends on it.
  Advance(3 * Second);
  // A freed meter's address may be reused, so the new meter is known by when it started counting.
  const auto FirstStartTick = E->Inactivity->StartTick;
  Changes = 0;
  E->Start();
  EXPECT_NE(E->Inactivity->StartTick, FirstStartTick);
  EXPECT_EQ(E->Inactivity->StartTick, F.Loop.GetTickCount());
  EXPECT_FALSE(E->Triggered);  // cleared without a report
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(E->GetStatus(), "Inactive for 0:00:00");
  // The full time is needed again, counted from the second Start and not from the first.
  Advance(5 * Second);
  EXPECT_TRUE(E->Triggered);
}

// Start has to be all or nothing. When the idle source is missing it throws and leaves the event
// inactive, with its timer off and no meter.
TEST_F(UserInactive, StartFailsWithoutAnIdleSource) {
  User.IsAvailable = false;
  auto E = Make<TKvEventUserInactive>("TIME=0:00:00;");
  try {
    E->Start();
    FAIL() << "Start went through";
  } catch (const std::exception& Error) {
    EXPECT_STREQ(Error.what(),
                 "User inactivity not available: no X11 display with MIT-SCREEN-SAVER");
  }
  EXPECT_FALSE(E->Active);
  EXPECT_FALSE(E->Timer.Enabled());
  EXPECT_EQ(E->Inactivity, nullptr);
  EXPECT_EQ(E->GetStatus(), "");
  // With a time of zero the first check would trigger, so ten quiet seconds show that no check is
  // running.
  Advance(10 * Second);
  EXPECT_FALSE(E->Triggered);
  // A failure on a started event drops the old meter too, so nothing is left to free twice.
  User.IsAvailable = true;
  E->Start();
  ASSERT_NE(E->Inactivity, nullptr);
  User.IsAvailable = false;
  EXPECT_THROW(E->Start(), std::exception);
  EXPECT_EQ(E->Inactivity, nullptr);
  // A single failed reading counts as an active user.
  User.IsAvailable = true;
  auto Watch = Make<TKvEventUserInactive>("TIME=0:00:03;");
  Watch->Start();
  // Each check in these five seconds fails to read the idle time and takes the user as active, so
  // the three-second limit passes without a trigger.
  User.FailReads = true;
  Advance(5 * Second);
  EXPECT_FALSE(Watch->Triggered);
  EXPECT_EQ(Watch->GetStatus(), "Inactive for 0:00:00");
  User.FailReads = false;
  // Failed readings do not restart the count. The first good one, six seconds after Start, sees
  // more than three idle seconds and triggers at once.
  Advance(1 * Second);
  EXPECT_TRUE(Watch->Triggered);
}

// Loading accepts loose text and saving writes it back in one normal form. For 1:75:00 that is
// 3600 + 4500 = 8100 seconds, written as 2:15:00. The time above the signed range still comes back
// unchanged.
TEST_F(UserInactive, SettingsTextAndDescription) {
  struct TRow {
    const char* Settings;
    const char* Saved;
    const char* Description;
  };
  const TRow Rows[] = {
      {"TIME=0:10:00;", "TIME=0:10:00;", "Inactive for 0:10:00"},
      {"", "TIME=0:00:00;", "Inactive for 0:00:00"},
      {"TIME=1:75:00;", "TIME=2:15:00;", "Inactive for 2:15:00"},
      {"TIME=596524:00:00;", "TIME=596524:00:00;", "Inactive for 596524:00:00"},
      {"TIME=abc;", "TIME=0:00:00;", "Inactive for 0:00:00"},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Settings);
    auto E = Make<TKvEventUserInactive>(Row.Settings);
    EXPECT_EQ(E->GetConfigString(), Row.Saved);
    EXPECT_EQ(E->GetDescription(), Row.Description);
  }
  // An event that never loaded settings keeps its built-in ten minutes. That differs from loading
  // an empty text, which sets the time to zero.
  TKvEventUserInactive Fresh(Ctx);
  EXPECT_EQ(Fresh.ID, "UserInactive");
  EXPECT_EQ(Fresh.Caption, "User Inactive");
  EXPECT_EQ(Fresh.GetConfigString(), "TIME=0:10:00;");
}

TEST_F(UserInactive, EditorFields) {
  struct TRow {
    const char* Settings;
    int H, M, S;
  };
  // Hours are not split into days, so 25 stays 25 in the hours field.
  const TRow Rows[] = {
      {"TIME=0:10:00;", 0, 10, 0},
      {"TIME=25:01:02;", 25, 1, 2},
      {"TIME=596524:00:00;", 0, 0, 0},  // negative: shown as 0:00:00
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Settings);
    auto E = Make<TKvEventUserInactive>(Row.Settings);
    E->ConfigToEditor();
    // Each row's ConfigToEditor call makes a new editor, so the last one created belongs to this
    // row.
    TFakeEditor& Ed = *Editors.Created.back();
    EXPECT_EQ(Ed.Ints["UpDown_Hours"], Row.H);
    EXPECT_EQ(Ed.Ints["UpDown_Mins"], Row.M);
    EXPECT_EQ(Ed.Ints["UpDown_Secs"], Row.S);
    // Replaces what ConfigToEditor filled in, so the time can come only from these fields: 10800 +
    // 240 + 5 = 11045 seconds.
    Ed.Ints = {{"UpDown_Hours", 3}, {"UpDown_Mins", 4}, {"UpDown_Secs", 5}};
    E->EditorToConfig();
    EXPECT_EQ(E->Time, 3 * 3600 + 4 * 60 + 5);
  }
}

// ---------------------------------------------------------------------------------------------
// Battery Low

// A power-supply tree: each supply a folder of one-line attribute files.
struct TSysfs {
  TTempDir Temp;
  const fs::path Root = Temp.Path;
  TSysfs() { fs::create_directories(Root / "class/power_supply"); }
  // Creates the supply or updates it. Each file named in Attributes is rewritten whole and the
  // others stay, which is what lets Set change a single value of an existing supply.
  void Supply(const std::string& Name, const std::map<std::string, std::string>& Attributes) {
    const fs::path Dir = Root / "class/power_supply" / Name;
    fs::create_directories(Dir);
    for (const auto& [Key, Value] : Attributes)
      std::ofstream(Dir / Key) << Value << "\n";
  }
  void Set(const std::string& Name, const std::string& Key, const std::string& Value) {
    Supply(Name, {{Key, Value}});
  }
  // The folder itself is put back, so a machine without supplies is an empty folder and not a
  // missing one.
  void Clear() {
    fs::remove_all(Root / "class/power_supply");
    fs::create_directories(Root / "class/power_supply");
  }
};

// Puts a power platform that reads the temporary tree in place of the current one for the length
// of a test. Sysfs must be declared before Previous, because the initializer of Previous already
// needs the tree's path.
struct BatteryLow : PowerEvents {
  TSysfs Sysfs;
  std::shared_ptr<IPowerPlatform> Previous;
  BatteryLow()
      : Previous(SetPowerPlatform(
            std::make_unique<TLinuxPower>(TLinuxPowerOptions{.SysfsRoot = Sysfs.Root.string()}))) {}
  // The platform is global state. It is handed back here, before Sysfs removes its folder, so
  // later tests do not read a tree that is gone.
  ~BatteryLow() override { SetPowerPlatform(std::move(Previous)); }

  // A laptop: mains adapter and one battery.
  void Laptop(bool OnMains, int Percent) {
    // Writes the same two supplies on every call, so a second call changes the state of the same
    // machine.
    Sysfs.Supply("AC", {{"type", "Mains"}, {"online", OnMains ? "1" : "0"}});
    Sysfs.Supply("BAT0", {{"type", "Battery"},
                          {"present", "1"},
                          {"capacity", std::to_string(Percent)},
                          {"status", OnMains ? "Charging" : "Discharging"}});
  }
};

// The level must be strictly below the percentage: 57% triggers at 60 but not at 57. An unknown
// level counts as below any limit. OFFLINEONLY holds the event back while the machine is on mains,
// whatever the level.
TEST_F(BatteryLow, TriggersFromTheMachinesPowerState) {
  struct TRow {
    const char* Machine;
    const char* Settings;
    bool Triggered;
    const char* Status;
  };
  enum {
    Desktop,
    LaptopOnMains57,
    LaptopOnBattery57,
    LaptopOnBattery0,
    MouseBatteryOnly,
    LaptopOnCharger57,
    LaptopOnBatteryWithMouseCharging57,
  };
  const struct {
    int Machine;
    TRow Row;
  } Rows[] = {
      {Desktop, {"desktop", "PERCENTAGE=10;", true, "Battery level unknown (Online)"}},
      {Desktop,
       {"desktop, offline only", "PERCENTAGE=10;OFFLINEONLY=True;", false,
        "Battery level unknown (Online)"}},
      {LaptopOnMains57,
       {"on mains, below 60", "PERCENTAGE=60;", true, "Battery level 57% (Online)"}},
      {LaptopOnMains57,
       {"on mains, below 57", "PERCENTAGE=57;", false, "Battery level 57% (Online)"}},
      {LaptopOnMains57,
       {"on mains, offline only", "PERCENTAGE=60;OFFLINEONLY=True;", false,
        "Battery level 57% (Online)"}},
      {LaptopOnBattery57,
       {"on battery, offline only", "PERCENTAGE=60;OFFLINEONLY=True;", true,
        "Battery level 57% (Offline)"}},
      {LaptopOnBattery57,
       {"on battery, below 50", "PERCENTAGE=50;OFFLINEONLY=True;", false,
        "Battery level 57% (Offline)"}},
      // A missing percentage becomes 1 at Start: only an empty or unknown battery counts.
      {LaptopOnBattery57, {"percentage 0, 57%", "", false, "Battery level 57% (Offline)"}},
      {LaptopOnBattery0, {"percentage 0, empty battery", "", true, "Battery level 0% (Offline)"}},
      {Desktop, {"percentage 0, no battery", "", true, "Battery level unknown (Online)"}},
      {MouseBatteryOnly,
       {"a mouse's battery is no system battery", "PERCENTAGE=20;", true,
        "Battery level unknown (Online)"}},
      {LaptopOnCharger57,
       {"wireless and USB chargers are mains", "PERCENTAGE=60;OFFLINEONLY=True;", false,
        "Battery level 57% (Online)"}},
      {LaptopOnBatteryWithMouseCharging57,
       {"a mouse on its charger is not the machine on mains", "PERCENTAGE=60;OFFLINEONLY=True;",
        true, "Battery level 57% (Offline)"}},
  };
  for (const auto& [Machine, Row] : Rows) {
    SCOPED_TRACE(Row.Machine);
    // Supplies left from the row before would change the machine, for instance a charger that
    // still says online.
    Sysfs.Clear();
    switch (Machine) {
      case LaptopOnMains57:
        Laptop(true, 57);
        break;
      case LaptopOnBattery57:
        Laptop(false, 57);
        break;
      case LaptopOnBattery0:
        Laptop(false, 0);
        break;
      case MouseBatteryOnly:
        // The Device scope marks a battery that belongs to a peripheral. Its 10% is under the
        // row's limit of 20, but the status must say unknown and not 10%.
        Sysfs.Supply("hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "10"}});
        break;
      case LaptopOnCharger57:
        // The adapter is offline and the battery discharging, so only the two chargers below can
        // make the machine count as online.
        Laptop(false, 57);
        Sysfs.Supply("wireless", {{"type", "Wireless"}, {"online", "1"}});
        Sysfs.Supply("ucsi-source-psy", {{"type", "USB_PD_DRP"}, {"online", "1"}});
        break;
      case LaptopOnBatteryWithMouseCharging57:
        Laptop(false, 57);
        Sysfs.Supply("hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "10"}});
        // This supply is online as well, but its Device scope keeps it from counting as the
        // machine's mains, and the status stays Offline.
        Sysfs.Supply("mouse-dock", {{"type", "USB"}, {"scope", "Device"}, {"online", "1"}});
        break;
    }
    auto E = Make<TKvEventBatteryLow>(Row.Settings);
    Changes = 0;
    E->Start();
    // Start raises a percentage of 0 to 1, since no level can be below 0.
    EXPECT_GE(E->Percentage, 1);
    EXPECT_EQ(E->GetStatus(), Row.Status);
    // The first check comes five seconds after Start.
    Advance(5 * Second - 1);
    EXPECT_FALSE(E->Triggered);
    Advance(1);
    EXPECT_EQ(E->Triggered, Row.Triggered);
    EXPECT_EQ(Changes, Row.Triggered ? 1 : 0);
    E->Stop();
    EXPECT_EQ(E->GetStatus(), "");
  }
}

// The checks come 5, 10, 15 and 20 seconds after the first Start, and each reads the power files
// afresh.
TEST_F(BatteryLow, FollowsTheMainsAndTheLevelAtEachCheck) {
  Laptop(false, 30);
  auto E = Make<TKvEventBatteryLow>("PERCENTAGE=20;OFFLINEONLY=True;");
  E->Start();
  Advance(5 * Second);
  EXPECT_FALSE(E->Triggered);
  Sysfs.Set("BAT0", "capacity", "15");
  // The status reads the battery at once, the state changes at the next check.
  EXPECT_EQ(E->GetStatus(), "Battery level 15% (Offline)");
  EXPECT_FALSE(E->Triggered);
  Advance(5 * Second);
  EXPECT_TRUE(E->Triggered);
  // The mains plugged in: not triggered at the next check, whatever the level.
  Sysfs.Set("AC", "online", "1");
  Sysfs.Set("BAT0", "status", "Charging");
  Advance(5 * Second);
  EXPECT_FALSE(E->Triggered);
  EXPECT_EQ(E->GetStatus(), "Battery level 15% (Online)");
  EXPECT_EQ(Changes, 2);
  // A second Start keeps the timer's phase and clears the state without a report.
  Sysfs.Set("AC", "online", "0");
  // The battery's own status file still says Charging, so it is the adapter's online file that
  // makes the machine offline here.
  Advance(5 * Second);
  EXPECT_TRUE(E->Triggered);
  Advance(2 * Second);
  Changes = 0;
  E->Start();
  EXPECT_FALSE(E->Triggered);
  EXPECT_EQ(Changes, 0);
  // The second Start came two seconds after the check at 20 seconds. Three more reach the one at
  // 25, so the state returns sooner than five seconds after that Start.
  Advance(3 * Second);
  EXPECT_TRUE(E->Triggered);
}

TEST_F(BatteryLow, SettingsDescriptionAndEditor) {
  struct TRow {
    const char* Settings;
    const char* Saved;
    const char* Description;
  };
  // True and 1 both read as true, while yes reads as false. A percentage of 0 is saved and
  // described as 0, because loading does not raise it; that happens in Start.
  const TRow Rows[] = {
      {"PERCENTAGE=10;OFFLINEONLY=True;", "PERCENTAGE=10;OFFLINEONLY=True;",
       "Below 10% while offline"},
      {"PERCENTAGE=5;OFFLINEONLY=1;", "PERCENTAGE=5;OFFLINEONLY=True;", "Below 5% while offline"},
      {"PERCENTAGE=5;OFFLINEONLY=yes;", "PERCENTAGE=5;OFFLINEONLY=False;", "Below 5%"},
      {"", "PERCENTAGE=0;OFFLINEONLY=False;", "Below 0%"},
      {"PERCENTAGE=x;", "PERCENTAGE=0;OFFLINEONLY=False;", "Below 0%"},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Settings);
    auto E = Make<TKvEventBatteryLow>(Row.Settings);
    EXPECT_EQ(E->GetConfigString(), Row.Saved);
    EXPECT_EQ(E->GetDescription(), Row.Description);
  }
  TKvEventBatteryLow Fresh(Ctx);
  EXPECT_EQ(Fresh.ID, "BatteryLow");
  EXPECT_EQ(Fresh.Caption, "Battery Low");
  EXPECT_EQ(Fresh.GetConfigString(), "PERCENTAGE=1;OFFLINEONLY=False;");

  auto E = Make<TKvEventBatteryLow>("PERCENTAGE=0;OFFLINEONLY=True;");
  E->ConfigToEditor();
  TFakeEditor& Ed = *Editors.Created.back();
  EXPECT_EQ(Ed.Texts["PercentageEditor"], "0");
  EXPECT_EQ(Ed.Ints["PercentageUpDown"], 0);
  EXPECT_TRUE(Ed.Checks["CheckBox_OfflineOnly"]);
  // Text that is no whole number, such as an empty field or a 7 with a blank after it, becomes 1.
  // A typed 0 is a number and stays 0.
  const std::pair<const char*, int> Typed[] = {{"25", 25}, {"", 1}, {"7 ", 1}, {"0", 0}};
  for (const auto& [Text, Expected] : Typed) {
    SCOPED_TRACE(Text);
    Ed.Texts["PercentageEditor"] = Text;
    // The settings had this switched on, so a false result shows that the box was read back.
    Ed.Checks["CheckBox_OfflineOnly"] = false;
    E->EditorToConfig();
    EXPECT_EQ(E->Percentage, Expected);
    EXPECT_FALSE(E->OfflineOnly);
  }
}

}  // namespace
