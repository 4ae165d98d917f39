// Lid notifications from the power daemon's mock on the rig's private bus, through the power
// routines and the Lid event.

#include "system/MyPower.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/MyKvEventsLid.h"
#include "kit/DBusRig.h"
#include "kit/FakeContext.h"
#include "kit/Wait.h"
#include "platform/Exception.h"

namespace {

// The private bus must be in place before Qt makes its first bus connection.
void EnsureBus() {
  TDBusRig::Shared();
  static int argc = 1;
  static char name[] = "MyPower_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

const char* const UPower = "org.freedesktop.UPower";
const char* const UPowerPath = "/org/freedesktop/UPower";

// Python for the mock: a PropertiesChanged signal from the mock's own object.
std::string EmitChange(const std::string& Interface, const std::string& Changed,
                       const std::string& Invalidated = "") {
  return "self.EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', 'sa{sv}as', "
         "[dbus.String('" +
         Interface + "'), dbus.Dictionary({" + Changed + "}, signature='sv'), dbus.Array([" +
         Invalidated + "], signature='s')])";
}

struct MyPower : ::testing::Test {
  TFakeContext F;
  TKvContext Ctx{F.Context};

  static void SetUpTestSuite() { EnsureBus(); }
  void TearDown() override {
    UnloadPowerNotify();
    for (TDBusMock* M : Started)
      if (M->Running())
        M->Stop();
    for (const char* Name : {UPower, "org.example.PowerImpostor"})
      WaitGone(Name);
  }

  TDBusRig& Rig() { return TDBusRig::Shared(); }
  TDBusMock& Keep(TDBusMock& M) {
    Started.push_back(&M);
    return M;
  }
  TDBusMock& StartUPower() { return Keep(Rig().StartTemplate("upower")); }
  std::vector<TDBusMock*> Started;
  void SetLid(bool Closed) {
    Rig().Send(UPower, UPowerPath, "org.freedesktop.DBus.Properties", "Set",
               {std::string("string:") + UPower, "string:LidIsClosed",
                std::string("variant:boolean:") + (Closed ? "true" : "false")});
  }
  void WaitGone(const char* Name) {
    WaitUntil([&] { return !Rig().NameHasOwner(Name); }, std::chrono::seconds(5),
              [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
  }
  // Lets bus traffic and posts through until Done holds; false after five seconds.
  bool PumpUntil(const std::function<bool()>& Done) {
    const auto Pump = [this] {
      QCoreApplication::processEvents();
      F.Loop.runUntilIdle();
    };
    Pump();
    return WaitUntil(Done, std::chrono::seconds(5), [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      Pump();
    });
  }
};

TEST_F(MyPower, WithoutTheDaemonStartFailsAndLaterLoadsTryAgain) {
  TKvEventLid E(Ctx);
  EXPECT_FALSE(LoadPowerNotify());
  EXPECT_FALSE(PowerNotifyLoaded());
  EXPECT_EQ(PowerNotifyFailure(), TPowerNotifyFailure::NoPowerDaemon);
  try {
    E.Start();
    FAIL() << "no error";
  } catch (const Exception& Err) {
    // The bus is there; only the daemon is missing.
    EXPECT_STREQ(Err.what(), "UPower is not running on the system bus");
  }
  EXPECT_FALSE(E.Active);

  TDBusMock& Daemon = StartUPower();
  EXPECT_TRUE(LoadPowerNotify());
  EXPECT_TRUE(PowerNotifyLoaded());
  EXPECT_EQ(PowerNotifyFailure(), TPowerNotifyFailure::None);
  EXPECT_NE(RegisterPowerSettingNotificationProc, nullptr);
  EXPECT_NE(UnregisterPowerSettingNotificationProc, nullptr);
  E.Start();
  EXPECT_EQ(E.GetStatus(), "Waiting");
  E.Stop();

  // Gone after loading: the registration itself fails.
  Daemon.Stop();
  WaitGone(UPower);
  try {
    E.Start();
    FAIL() << "no error";
  } catch (const Exception& Err) {
    EXPECT_STREQ(Err.what(), "UPower lid notification function has failed");
  }
  EXPECT_FALSE(E.Active);
}

TEST_F(MyPower, LidEventsFollowTheDaemonsLidProperty) {
  StartUPower();
  auto Closes = std::make_unique<TKvEventLid>(Ctx);
  auto Opens = std::make_unique<TKvEventLid>(Ctx);
  Opens->Closes = false;
  int Reports = 0;
  Closes->OnChange = Opens->OnChange = [&](TKvEventObject&) { ++Reports; };
  Closes->Start();
  Opens->Start();

  SetLid(true);
  ASSERT_TRUE(PumpUntil([&] { return Closes->Triggered; }));
  EXPECT_FALSE(Opens->Triggered);
  SetLid(false);
  ASSERT_TRUE(PumpUntil([&] { return Opens->Triggered; }));
  EXPECT_TRUE(Closes->Triggered);  // latched
  EXPECT_EQ(Reports, 2);
  EXPECT_TRUE(F.Reporter.Reports.empty());
}

TEST_F(MyPower, OnlyTheDaemonsOwnLidChangesCount) {
  TDBusMock& Daemon = StartUPower();
  TDBusMock& Impostor =
      Keep(Rig().StartMock("org.example.PowerImpostor", UPowerPath, "org.freedesktop.UPower"));
  ASSERT_TRUE(LoadPowerNotify());

  // The lid state each window is told, in order: 0 closed, 1 open.
  std::vector<int> Told, ToldB;
  auto Recorder = [](std::vector<int>& Into) {
    return [&Into](TMessage& M) {
      if (M.Msg != WM_POWERBROADCAST || M.WParam != PBT_POWERSETTINGCHANGE)
        return;
      auto* R = dynamic_cast<TPowerBroadcastSetting*>(M.Payload.get());
      ASSERT_NE(R, nullptr);
      EXPECT_EQ(R->PowerSetting, GUID_LIDSWITCH_STATE_CHANGE);
      ASSERT_EQ(R->DataLength, 4u);
      ASSERT_EQ(R->Data.size(), 4u);
      Into.push_back(R->Data[0]);
    };
  };
  const HWND A = F.Loop.AllocateHWnd(Recorder(Told));
  const HPOWERNOTIFY Handle = RegisterPowerSettingNotificationProc(
      F.Loop, A, GUID_LIDSWITCH_STATE_CHANGE, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_NE(Handle, 0u);
  // Settings other than the lid are not known here.
  TGUID Other = GUID_LIDSWITCH_STATE_CHANGE;
  Other.Data1 ^= 1;
  EXPECT_EQ(RegisterPowerSettingNotificationProc(F.Loop, A, Other, DEVICE_NOTIFY_WINDOW_HANDLE),
            0u);

  SetLid(true);
  ASSERT_TRUE(PumpUntil([&] { return Told.size() == 1; }));

  // Each says "open" while the lid is closed: none may get through.
  Impostor.Exec(EmitChange(UPower, "'LidIsClosed': dbus.Boolean(False)"));  // another sender
  Daemon.Exec(EmitChange("org.freedesktop.UPower.Device", "'LidIsClosed': dbus.Boolean(False)"));
  Daemon.Exec(EmitChange(UPower, "'LidIsClosed': dbus.String('false')"));  // not a boolean
  // Then the daemon says only that the property changed: its value is fetched.
  Daemon.Exec(EmitChange(UPower, "", "'LidIsClosed'"));
  ASSERT_TRUE(PumpUntil([&] { return Told.size() >= 2; }));
  EXPECT_EQ(Told, (std::vector<int>{0, 0}));

  // Ended: nothing more arrives, while a second registration still hears the daemon.
  EXPECT_TRUE(UnregisterPowerSettingNotificationProc(Handle));
  EXPECT_FALSE(UnregisterPowerSettingNotificationProc(Handle));
  const HWND B = F.Loop.AllocateHWnd(Recorder(ToldB));
  ASSERT_NE(RegisterPowerSettingNotificationProc(F.Loop, B, GUID_LIDSWITCH_STATE_CHANGE,
                                                 DEVICE_NOTIFY_WINDOW_HANDLE),
            0u);
  SetLid(false);
  ASSERT_TRUE(PumpUntil([&] { return !ToldB.empty(); }));
  EXPECT_EQ(ToldB, (std::vector<int>{1}));
  EXPECT_EQ(Told, (std::vector<int>{0, 0}));
}

}  // namespace
