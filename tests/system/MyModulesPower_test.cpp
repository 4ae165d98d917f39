#include "system/MyModulesPower.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "kit/DBusRig.h"
#include "kit/Files.h"
#include "kit/ProcessWideScope.h"
#include "kit/TempEnv.h"
#include "kit/XvfbRig.h"
#include "platform/Power.h"

// Xlib last: its macros must not meet the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace fs = std::filesystem;

namespace {

// The private bus must be in place before Qt makes its first bus connection.
void EnsureBus() {
  TDBusRig::Shared();
  static int argc = 1;
  static char name[] = "MyModulesPower_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// Puts a platform in place for one test and restores the previous one afterwards.
struct TPlatformScope : TProcessWideScope<IPowerPlatform> {
  explicit TPlatformScope(TLinuxPowerOptions Options)
      : TProcessWideScope(SetPowerPlatform, std::make_shared<TLinuxPower>(std::move(Options))) {}
};

const std::string SessionPath = "/org/freedesktop/login1/session/";

struct LogindFixture : ::testing::Test {
  void SetUp() override {
    EnsureBus();
    Logind = &TDBusRig::Shared().StartTemplate("logind");
    Logind->MockCall("AddSession", {"string:c1", "string:seat0", "uint32:1000", "string:someone",
                                    "boolean:true"});
    Logind->ClearCalls();
  }
  void TearDown() override { Logind->Stop(); }
  // Makes the mock's method fail the way logind refuses a caller polkit turns down.
  void Refuse(const std::string& Method, const std::string& InSig) {
    Logind->AddMethod("", Method, InSig, "",
                      "raise dbus.exceptions.DBusException('Access denied', "
                      "name='org.freedesktop.DBus.Error.AccessDenied')");
  }
  TDBusMock* Logind = nullptr;
  TEnvScope Session{"XDG_SESSION_ID", "c1"};
};

using TCalls = std::vector<TDBusCallRecord>;

TEST_F(LogindFixture, ShutdownFlagsReachTheirLogindRequest) {
  const struct {
    std::uint32_t Flags;
    TCalls Expected;
  } cases[] = {
      {9, {{"PowerOff", {"False"}}}},      {13, {{"PowerOff", {"False"}}}},
      {1, {{"PowerOff", {"False"}}}},      {8, {{"PowerOff", {"False"}}}},
      {2, {{"Reboot", {"False"}}}},        {6, {{"Reboot", {"False"}}}},
      {0, {{"TerminateSession", {"c1"}}}}, {4, {{"TerminateSession", {"c1"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Flags);
    Logind->ClearCalls();
    EXPECT_TRUE(ShutdownWindows(c.Flags));
    EXPECT_EQ(Logind->Calls(), c.Expected);
  }
}

TEST_F(LogindFixture, ShutdownFlagsWithoutARequestAreRefusedUntouched) {
  for (const std::uint32_t flags : {3u, 7u, 10u, 16u, 25u, 0x80000000u}) {
    SCOPED_TRACE(flags);
    EXPECT_FALSE(ShutdownWindows(flags));
  }
  EXPECT_EQ(Logind->Calls(), TCalls{});
}

TEST_F(LogindFixture, SuspendChoosesByHibernateAloneAndNeverPrompts) {
  for (int bits = 0; bits < 8; ++bits) {
    const bool hibernate = bits & 1, force = bits & 2, noWake = bits & 4;
    SCOPED_TRACE(bits);
    Logind->ClearCalls();
    EXPECT_TRUE(SuspendSystem(hibernate, force, noWake));
    EXPECT_EQ(Logind->Calls(), (TCalls{{hibernate ? "Hibernate" : "Suspend", {"False"}}}));
  }
}

TEST_F(LogindFixture, LockActsOnTheCallersSession) {
  EXPECT_TRUE(LockWorkstationNow());
  EXPECT_EQ(Logind->Calls(), (TCalls{{"LockSession", {"c1"}}}));
}

TEST_F(LogindFixture, SessionIsLookedUpByProcessWithoutTheEnvironment) {
  TEnvScope noSession("XDG_SESSION_ID", nullptr);
  Logind->MockCall("AddSession",
                   {"string:c7", "string:seat0", "uint32:1000", "string:someone", "boolean:true"});
  Logind->AddMethod("", "GetSessionByPID", "u", "o",
                    "ret = dbus.ObjectPath('" + SessionPath + "c7')");
  Logind->ClearCalls();

  EXPECT_TRUE(LockWorkstationNow());
  EXPECT_TRUE(ShutdownWindows(EWX_LOGOFF));
  EXPECT_EQ(Logind->Calls("GetSessionByPID"),
            (TCalls{{"GetSessionByPID", {std::to_string(getpid())}},
                    {"GetSessionByPID", {std::to_string(getpid())}}}));
  EXPECT_EQ(Logind->Calls("LockSession"), (TCalls{{"LockSession", {"c7"}}}));
  EXPECT_EQ(Logind->Calls("TerminateSession"), (TCalls{{"TerminateSession", {"c7"}}}));
}

TEST_F(LogindFixture, OutsideAnySessionLogindPicksTheUsersSession) {
  TEnvScope noSession("XDG_SESSION_ID", nullptr);
  // As logind answers a process that belongs to no session, and as an older logind that
  // lacks the lookup does.
  for (const bool lookupFails : {false, true}) {
    SCOPED_TRACE(lookupFails);
    if (lookupFails) {
      Logind->AddMethod("", "GetSessionByPID", "u", "o",
                        "raise dbus.exceptions.DBusException('no session', "
                        "name='org.freedesktop.login1.NoSessionForPID')");
    }
    Logind->ClearCalls();
    EXPECT_TRUE(LockWorkstationNow());
    EXPECT_EQ(Logind->Calls("LockSession"), (TCalls{{"LockSession", {"auto"}}}));
  }
}

TEST_F(LogindFixture, RefusedRequestsReportFalse) {
  const std::vector<std::tuple<std::string, std::string, std::function<bool()>>> cases = {
      {"PowerOff", "b", [] { return ShutdownWindows(13); }},
      {"Reboot", "b", [] { return ShutdownWindows(2); }},
      {"TerminateSession", "s", [] { return ShutdownWindows(0); }},
      {"Suspend", "b", [] { return SuspendSystem(false, true, true); }},
      {"Hibernate", "b", [] { return SuspendSystem(true, false, false); }},
      {"LockSession", "s", [] { return LockWorkstationNow(); }},
  };
  for (const auto& [method, sig, routine] : cases) {
    SCOPED_TRACE(method);
    Refuse(method, sig);
    Logind->ClearCalls();
    EXPECT_FALSE(routine());
    EXPECT_EQ(Logind->Calls(method).size(), 1u);  // asked, and turned down
  }
}

TEST_F(LogindFixture, AbsentServiceReportsFalse) {
  Logind->Stop();
  EXPECT_FALSE(ShutdownWindows(9));
  EXPECT_FALSE(ShutdownWindows(2));
  EXPECT_FALSE(ShutdownWindows(0));
  EXPECT_FALSE(SuspendSystem(false, false, false));
  EXPECT_FALSE(SuspendSystem(true, false, false));
  EXPECT_FALSE(LockWorkstationNow());
}

TEST_F(LogindFixture, ServiceThatNeverAnswersGivesFalseAfterTheTimeOut) {
  TLinuxPowerOptions options;
  options.TimeoutMs = 200;
  TPlatformScope scope(options);
  Logind->AddMethod("", "PowerOff", "b", "", "import time; time.sleep(30)");
  EXPECT_FALSE(ShutdownWindows(9));
}

// --- Log off through the desktop's session manager ---

struct TSessionManager {
  const char* Name;
  const char* BusName;
  const char* Path;
  const char* Method;
  const char* InSig;
  TDBusCallRecord Expected;  // asked to log out without a confirmation dialog
};

const TSessionManager SessionManagers[] = {
    {"GNOME",
     "org.gnome.SessionManager",
     "/org/gnome/SessionManager",
     "Logout",
     "u",
     {"Logout", {"1"}}},
    {"KDE", "org.kde.Shutdown", "/Shutdown", "logout", "", {"logout", {}}},
    {"Xfce",
     "org.xfce.SessionManager",
     "/org/xfce/SessionManager",
     "Logout",
     "bb",
     {"Logout", {"False", "True"}}},
};

const std::string Refusal =
    "raise dbus.exceptions.DBusException('no', name='org.freedesktop.DBus.Error.Failed')";

struct SessionManagerFixture : LogindFixture {
  void TearDown() override {
    for (TDBusMock* m : Managers)
      m->Stop();
    LogindFixture::TearDown();
  }
  TDBusMock& Start(const TSessionManager& M, const std::string& Code = "") {
    TDBusMock& mock = TDBusRig::Shared().StartMock(M.BusName, M.Path, M.BusName);
    mock.AddMethod("", M.Method, M.InSig, "", Code);
    mock.ClearCalls();
    Managers.push_back(&mock);
    return mock;
  }
  std::vector<TDBusMock*> Managers;
};

TEST_F(SessionManagerFixture, LogoffAsksTheDesktopAndLeavesTheSessionAlone) {
  for (const TSessionManager& m : SessionManagers) {
    SCOPED_TRACE(m.Name);
    TDBusMock& manager = Start(m);
    Logind->ClearCalls();
    EXPECT_TRUE(ShutdownWindows(EWX_LOGOFF));
    EXPECT_EQ(manager.Calls(), (TCalls{m.Expected}));
    EXPECT_EQ(Logind->Calls(), TCalls{});

    // Force ends the session outright, without asking the desktop.
    manager.ClearCalls();
    EXPECT_TRUE(ShutdownWindows(EWX_LOGOFF | EWX_FORCE));
    EXPECT_EQ(manager.Calls(), TCalls{});
    EXPECT_EQ(Logind->Calls(), (TCalls{{"TerminateSession", {"c1"}}}));
    manager.Stop();
  }
}

TEST_F(SessionManagerFixture, TheFirstThatAnswersLogsOff) {
  TDBusMock& gnome = Start(SessionManagers[0], Refusal);
  TDBusMock& kde = Start(SessionManagers[1]);
  TDBusMock& xfce = Start(SessionManagers[2]);
  EXPECT_TRUE(ShutdownWindows(EWX_LOGOFF));
  EXPECT_EQ(gnome.Calls(), (TCalls{SessionManagers[0].Expected}));
  EXPECT_EQ(kde.Calls(), (TCalls{SessionManagers[1].Expected}));
  EXPECT_EQ(xfce.Calls(), TCalls{});
  EXPECT_EQ(Logind->Calls(), TCalls{});
}

TEST_F(SessionManagerFixture, WithoutAnAnsweringDesktopTheSessionIsEnded) {
  // None on the bus, then all three there but refusing.
  EXPECT_TRUE(ShutdownWindows(EWX_LOGOFF));
  EXPECT_EQ(Logind->Calls(), (TCalls{{"TerminateSession", {"c1"}}}));
  for (const TSessionManager& m : SessionManagers)
    Start(m, Refusal);
  Logind->ClearCalls();
  EXPECT_TRUE(ShutdownWindows(EWX_LOGOFF));
  for (std::size_t i = 0; i < std::size(SessionManagers); ++i)
    EXPECT_EQ(Managers[i]->Calls(), (TCalls{SessionManagers[i].Expected}));
  EXPECT_EQ(Logind->Calls(), (TCalls{{"TerminateSession", {"c1"}}}));
}

TEST_F(SessionManagerFixture, ASlowSessionManagerHasTheRequestAndTheSessionIsNotEnded) {
  TLinuxPowerOptions options;
  options.TimeoutMs = 200;
  TPlatformScope scope(options);
  TDBusMock& gnome = Start(SessionManagers[0], "import time; time.sleep(2)");
  EXPECT_TRUE(ShutdownWindows(EWX_LOGOFF));
  EXPECT_EQ(gnome.Calls(), (TCalls{SessionManagers[0].Expected}));
  EXPECT_EQ(Logind->Calls(), TCalls{});
}

// --- Screen saver and monitor ---

struct ScreenSaverService : ::testing::Test {
  void SetUp() override {
    EnsureBus();
    Saver =
        &TDBusRig::Shared().StartMock("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                      "org.freedesktop.ScreenSaver");
  }
  void TearDown() override { Saver->Stop(); }
  TDBusMock* Saver = nullptr;
  TEnvScope NoDisplay{"DISPLAY", nullptr};
};

TEST_F(ScreenSaverService, DesktopServiceIsAskedAndItsAnswerCounts) {
  const struct {
    const char* Code;
    bool Expected;
  } cases[] = {
      {"ret = True", true},
      {"ret = False", false},
      {"raise dbus.exceptions.DBusException('no', name='org.freedesktop.DBus.Error.Failed')",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    Saver->AddMethod("", "SetActive", "b", "b", c.Code);
    Saver->ClearCalls();
    EXPECT_EQ(StartScreenSaver(), c.Expected);
    EXPECT_EQ(Saver->Calls("SetActive"), (TCalls{{"SetActive", {"True"}}}));
  }
}

int ScreenSaverState(const std::string& DisplayName) {
  Display* d = XOpenDisplay(DisplayName.c_str());
  if (!d)
    return -1;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  XScreenSaverQueryInfo(d, DefaultRootWindow(d), info);
  const int state = info->state;
  XFree(info);
  XCloseDisplay(d);
  return state;
}

TEST(DisplayPower, XServerScreenSaverStartsWithoutADesktopService) {
  EnsureBus();
  TXvfbRig x;
  ASSERT_EQ(ScreenSaverState(x.Display()), ScreenSaverOff);
  EXPECT_TRUE(StartScreenSaver());
  EXPECT_EQ(ScreenSaverState(x.Display()), ScreenSaverOn);
}

TEST(DisplayPower, MonitorOffNeedsDpms) {
  EnsureBus();
  {
    TXvfbRig x;  // this X server has no DPMS; asking must not end the program either
    EXPECT_FALSE(TurnOffMonitor());
  }
  for (const char* display : {static_cast<const char*>(nullptr), ":987"}) {
    SCOPED_TRACE(display ? display : "unset");
    TEnvScope env("DISPLAY", display);
    EXPECT_FALSE(TurnOffMonitor());
    EXPECT_FALSE(StartScreenSaver());
  }
}

// --- Power status ---

struct TSupply {
  std::string Name;
  std::map<std::string, std::string> Files;  // a value of "<dir>" makes the file unreadable
};

void Build(const TTempDir& Root, const std::vector<TSupply>& Supplies) {
  fs::create_directories((Root.Path / "class/power_supply").string());
  for (const auto& s : Supplies) {
    for (const auto& [file, text] : s.Files) {
      const std::string rel = "class/power_supply/" + s.Name + "/" + file;
      if (text == "<dir>") {
        fs::create_directories(Root.Path.string() + "/" + rel);
      } else {
        WriteFile(Root.Path / rel, text + "\n");
      }
    }
  }
}

TEST(PowerStatus, SupplyTreesGiveLineStateAndCharge) {
  const TSupply ac{"AC", {{"type", "Mains"}, {"online", "1"}}};
  const TSupply acOff{"AC", {{"type", "Mains"}, {"online", "0"}}};
  auto battery = [](const std::string& name, std::map<std::string, std::string> files) {
    files["type"] = "Battery";
    return TSupply{name, files};
  };
  const struct {
    const char* Name;
    std::vector<TSupply> Supplies;
    bool OnBattery;
    int Percent;
  } cases[] = {
      {"desktop, mains only", {ac}, false, -1},
      {"no supplies at all", {}, false, -1},
      {"laptop on mains",
       {ac, battery("BAT0",
                    {{"energy_now", "30000"}, {"energy_full", "60000"}, {"status", "Charging"}})},
       false,
       50},
      {"laptop on battery",
       {acOff,
        battery("BAT0",
                {{"energy_now", "45000"}, {"energy_full", "60000"}, {"status", "Discharging"}})},
       true,
       75},
      {"two batteries weigh by their size",
       {acOff, battery("BAT0", {{"energy_now", "10"}, {"energy_full", "20"}}),
        battery("BAT1", {{"energy_now", "30"}, {"energy_full", "80"}})},
       true,
       40},
      {"charge when energy is missing",
       {ac, battery("BAT0", {{"charge_now", "2000"}, {"charge_full", "8000"}})},
       false,
       25},
      {"mean capacity when neither pair is complete",
       {ac, battery("BAT0", {{"energy_now", "5"}, {"capacity", "33"}}),
        battery("BAT1", {{"charge_full", "5"}, {"capacity", "34"}})},
       false,
       34},
      {"a device battery is not the system's",
       {ac, battery("hidpp_battery_0",
                    {{"scope", "Device"}, {"capacity", "90"}, {"status", "Discharging"}})},
       false,
       -1},
      {"an empty battery bay counts for nothing",
       {ac, battery("BAT0", {{"present", "0"}, {"capacity", "0"}})},
       false,
       -1},
      {"one of two chargers online",
       {acOff, {"usb", {{"type", "USB"}, {"online", "1"}}}, battery("BAT0", {{"capacity", "80"}})},
       false,
       80},
      {"wireless charging is mains power",
       {acOff,
        {"wlc", {{"type", "Wireless"}, {"online", "1"}}},
        battery("BAT0", {{"capacity", "70"}, {"status", "Charging"}})},
       false,
       70},
      {"every USB kind is mains power",
       {acOff,
        {"ucsi-dcp", {{"type", "USB_DCP"}, {"online", "0"}}},
        {"ucsi-drp", {{"type", "USB_PD_DRP"}, {"online", "1"}}},
        battery("BAT0", {{"capacity", "70"}, {"status", "Discharging"}})},
       false,
       70},
      {"a charger alone that is online",
       {{"ucsi", {{"type", "USB_C"}, {"online", "1"}}},
        battery("BAT0", {{"capacity", "70"}, {"status", "Discharging"}})},
       false,
       70},
      {"a device's charger is not the machine's",
       {acOff,
        {"cradle", {{"type", "USB"}, {"online", "1"}, {"scope", "Device"}}},
        battery("BAT0", {{"capacity", "70"}, {"status", "Discharging"}})},
       true,
       70},
      {"a device's supplies alone say nothing",
       {{"cradle", {{"type", "Mains"}, {"online", "0"}, {"scope", "Device"}}},
        battery("hidpp_battery_0",
                {{"scope", "Device"}, {"capacity", "20"}, {"status", "Discharging"}})},
       false,
       -1},
      {"no line supply, battery discharging",
       {battery("BAT0", {{"capacity", "61"}, {"status", "Discharging"}})},
       true,
       61},
      {"no line supply, battery charging",
       {battery("BAT0", {{"capacity", "61"}, {"status", "Charging"}})},
       false,
       61},
      {"unreadable attributes are left out",
       {{"AC", {{"type", "Mains"}, {"online", "<dir>"}}},
        battery("BAT0", {{"energy_now", "<dir>"},
                         {"energy_full", "100"},
                         {"capacity", "12"},
                         {"status", "Discharging"}})},
       true,
       12},
      {"a charge reported above full is full",
       {ac, battery("BAT0", {{"energy_now", "105"}, {"energy_full", "100"}})},
       false,
       100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir root;
    Build(root, c.Supplies);
    TLinuxPowerOptions options;
    options.SysfsRoot = root.Path;
    TPlatformScope scope(options);
    EXPECT_EQ(IsOnBattery(), c.OnBattery);
    EXPECT_EQ(GetBatteryPercent(), c.Percent);
  }
}

TEST(PowerStatus, UnreadableTreeGivesTheFailureResults) {
  TLinuxPowerOptions options;
  options.SysfsRoot = "/nonexistent-sysfs";
  TPlatformScope scope(options);
  EXPECT_FALSE(IsOnBattery());
  EXPECT_EQ(GetBatteryPercent(), -1);
}

// --- Screen-saver programs ---

TEST(ScreenSaverFiles, ExecutableProgramsOfTheFirstFolderAreAppended) {
  TTempDir dir;
  const std::string savers = (dir.Path / "savers").string();
  WriteFile(dir.Path / "savers/clock", "#!/bin/sh\n");
  WriteFile(dir.Path / "savers/stars", "#!/bin/sh\n");
  WriteFile(dir.Path / "savers/readme", "not a program\n");
  fs::create_directories(savers + "/subfolder");
  fs::permissions(savers + "/clock", fs::perms::owner_all);
  fs::permissions(savers + "/stars", fs::perms::owner_all);
  fs::create_symlink(savers + "/stars", savers + "/stars-link");
  WriteFile(dir.Path / "later/other", "#!/bin/sh\n");
  fs::permissions((dir.Path / "later/other").string(), fs::perms::owner_all);

  TLinuxPowerOptions options;
  options.ScreenSaverDirs = {(dir.Path / "missing").string(), savers + "/",
                             (dir.Path / "later").string()};
  TPlatformScope scope(options);
  EXPECT_EQ(GetSystemDir(), savers);

  TStringsArray list{"kept"};
  GetScreenSaverFiles(list);
  GetScreenSaverFiles(list);
  std::sort(list.begin(), list.end());
  const std::string c = savers + "/clock", s = savers + "/stars", l = savers + "/stars-link";
  TStringsArray expected{"kept", c, s, l, c, s, l};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(list, expected);
}

TEST(ScreenSaverFiles, NoFolderGivesNothing) {
  TLinuxPowerOptions options;
  options.ScreenSaverDirs = {"/nonexistent-savers"};
  TPlatformScope scope(options);
  EXPECT_EQ(GetSystemDir(), "");
  TStringsArray list;
  GetScreenSaverFiles(list);
  EXPECT_TRUE(list.empty());
}

}  // namespace
