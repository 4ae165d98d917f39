// The power and logon actions against the real layer: logind and the screen-saver service as
// mocks on a private bus, the X server as Xvfb, screen-saver programs as scripts of the test.
#include "engine/MyKvActionsPower.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/MyQueryStr.h"
#include "kit/DBusRig.h"
#include "kit/FakeContext.h"
#include "kit/TempEnv.h"
#include "kit/XvfbRig.h"
#include "platform/Process.h"

// Xlib last: its macros must not meet the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace fs = std::filesystem;

namespace {

using TCalls = std::vector<TDBusCallRecord>;

// The private bus must be in place before Qt makes its first bus connection.
void EnsureBus() {
  TDBusRig::Shared();
  static int argc = 1;
  static char name[] = "PowerActions_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// The actions of a test, made from the registry as the program makes them.
class TActions {
 public:
  TActions() { RegisterActionTypes(Types, Ctx); }
  ~TActions() { FreeActionList(Types); }

  // Executes a new action of the type with the settings text; the outcome must stay as given.
  void Run(const std::string& ID, const std::string& Text) {
    auto Action = CreateActionByID(Types, ID);
    ASSERT_NE(Action, nullptr) << ID;
    Action->SetConfigString(Text);
    TKvActionResult Outcome = arContinue;
    EXPECT_NO_THROW(Action->Execute(Outcome));
    EXPECT_EQ(Outcome, arContinue);
  }

  TFakeContext F;
  TKvContext Ctx{F.Context};
  TKvActions Types;
};

struct LogindActions : ::testing::Test {
  void SetUp() override {
    EnsureBus();
    Logind = &TDBusRig::Shared().StartTemplate("logind");
    Logind->MockCall("AddSession", {"string:c1", "string:seat0", "uint32:1000", "string:someone",
                                    "boolean:true"});
    Logind->ClearCalls();
  }
  void TearDown() override { Logind->Stop(); }

  struct TCase {
    const char* ID;
    const char* Text;
    TCalls Expected;
  };
  // Every action of the machine's power and the session, with the request it makes.
  static std::vector<TCase> Cases() {
    return {
        {"Shutdown", "FORCE=False;", {{"PowerOff", {"False"}}}},
        {"Shutdown", "FORCE=True;", {{"PowerOff", {"False"}}}},
        {"Reboot", "FORCE=False;", {{"Reboot", {"False"}}}},
        {"Reboot", "FORCE=True;", {{"Reboot", {"False"}}}},
        {"Logoff", "FORCE=False;", {{"TerminateSession", {"c1"}}}},
        {"Logoff", "FORCE=True;", {{"TerminateSession", {"c1"}}}},
        {"Lock", "", {{"LockSession", {"c1"}}}},
        {"Sleep", "FORCE=False;DISABLEWAKEEVENT=False;", {{"Suspend", {"False"}}}},
        {"Sleep", "FORCE=True;DISABLEWAKEEVENT=True;", {{"Suspend", {"False"}}}},
        {"Hibernate", "FORCE=False;DISABLEWAKEEVENT=True;", {{"Hibernate", {"False"}}}},
        {"Hibernate", "FORCE=True;DISABLEWAKEEVENT=False;", {{"Hibernate", {"False"}}}},
    };
  }

  TDBusMock* Logind = nullptr;
  TEnvScope Session{"XDG_SESSION_ID", "c1"};
  TActions A;
};

TEST_F(LogindActions, EachActionMakesItsRequestWithoutPrompting) {
  for (const TCase& C : Cases()) {
    SCOPED_TRACE(std::string(C.ID) + " " + C.Text);
    Logind->ClearCalls();
    A.Run(C.ID, C.Text);
    EXPECT_EQ(Logind->Calls(), C.Expected);
  }
}

TEST_F(LogindActions, ShutdownByCaptionPowersOff) {
  ExecuteActionByCaption(A.Types, "shutdown");
  EXPECT_EQ(Logind->Calls(), (TCalls{{"PowerOff", {"False"}}}));
}

TEST_F(LogindActions, RefusedOrMissingServiceIsSilent) {
  for (const char* Method : {"PowerOff", "Reboot", "Suspend", "Hibernate"}) {
    Logind->AddMethod("", Method, "b", "",
                      "raise dbus.exceptions.DBusException('Access denied', "
                      "name='org.freedesktop.DBus.Error.AccessDenied')");
  }
  for (const char* Method : {"TerminateSession", "LockSession"}) {
    Logind->AddMethod("", Method, "s", "",
                      "raise dbus.exceptions.DBusException('Access denied', "
                      "name='org.freedesktop.DBus.Error.AccessDenied')");
  }
  for (const TCase& C : Cases()) {
    SCOPED_TRACE(std::string("refused ") + C.ID + " " + C.Text);
    Logind->ClearCalls();
    A.Run(C.ID, C.Text);
    EXPECT_EQ(Logind->Calls(C.Expected[0].Method).size(), 1u);  // asked, and turned down
  }
  Logind->Stop();
  for (const TCase& C : Cases()) {
    SCOPED_TRACE(std::string("absent ") + C.ID + " " + C.Text);
    A.Run(C.ID, C.Text);
  }
  EXPECT_TRUE(A.F.Reporter.Reports.empty());
}

TEST_F(LogindActions, LogoffWithoutForceAsksTheDesktopsSessionManager) {
  TDBusMock& Manager = TDBusRig::Shared().StartMock(
      "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager");
  Manager.AddMethod("", "Logout", "u", "", "");
  Manager.ClearCalls();
  A.Run("Logoff", "FORCE=False;");
  EXPECT_EQ(Manager.Calls(), (TCalls{{"Logout", {"1"}}}));
  EXPECT_EQ(Logind->Calls(), TCalls{});
  A.Run("Logoff", "FORCE=True;");
  EXPECT_EQ(Manager.Calls().size(), 1u);
  EXPECT_EQ(Logind->Calls(), (TCalls{{"TerminateSession", {"c1"}}}));
  Manager.Stop();
}

// --- The display actions ---

int ScreenSaverState(const std::string& DisplayName) {
  Display* D = XOpenDisplay(DisplayName.c_str());
  if (!D)
    return -1;
  XScreenSaverInfo* Info = XScreenSaverAllocInfo();
  XScreenSaverQueryInfo(D, DefaultRootWindow(D), Info);
  const int State = Info->state;
  XFree(Info);
  XCloseDisplay(D);
  return State;
}

TEST(DisplayActions, SystemScreenSaverOnTheXServerAndMonitorWithoutDpms) {
  EnsureBus();
  TXvfbRig X;
  TActions A;
  const std::size_t Children = PendingChildren();
  // This X server has no DPMS: the monitor action waits, asks, and stays silent.
  A.Run("Monitor", "");
  EXPECT_EQ(A.F.Loop.ElapsedMs(), 500u);
  ASSERT_EQ(ScreenSaverState(X.Display()), ScreenSaverOff);
  // A custom program that is not chosen is not started.
  A.Run("ScreenSaver", "USECUSTOM=False;CUSTOMPATH=/bin/false;");
  EXPECT_EQ(A.F.Loop.ElapsedMs(), 1000u);
  EXPECT_EQ(ScreenSaverState(X.Display()), ScreenSaverOn);
  EXPECT_EQ(PendingChildren(), Children);
}

TEST(DisplayActions, DesktopScreenSaverServiceIsAsked) {
  EnsureBus();
  TDBusMock& Saver = TDBusRig::Shared().StartMock(
      "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver");
  Saver.AddMethod("", "SetActive", "b", "b", "ret = True");
  TEnvScope NoDisplay("DISPLAY", nullptr);
  TActions A;
  for (const char* Text : {"", "USECUSTOM=False;CUSTOMPATH=/bin/false;", "USECUSTOM=True;"}) {
    SCOPED_TRACE(Text);
    Saver.ClearCalls();
    A.Run("ScreenSaver", Text);
    // A custom choice never asks the desktop, even with an empty path that starts nothing.
    const TCalls Expected =
        std::string(Text) == "USECUSTOM=True;" ? TCalls{} : TCalls{{"SetActive", {"True"}}};
    EXPECT_EQ(Saver.Calls("SetActive"), Expected);
  }
  Saver.Stop();
  // Without the service and without a display the request fails silently.
  A.Run("ScreenSaver", "");
}

// --- Screen-saver programs of the user's choice ---

std::string Quoted(const std::string& S) {
  std::string Out = "'";
  for (char C : S)
    Out += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Out + "'";
}

// Waits for a file the child writes at its end; empty after ten seconds.
std::string AwaitFile(const std::string& Path) {
  for (int I = 0; I < 1000; ++I) {
    if (fs::exists(Path)) {
      std::ifstream In(Path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(In), {});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

TEST(CustomScreenSaver, ProgramRunsWithRootAsItsOnlyArgument) {
  EnsureBus();
  TTempDir Dir;
  // Blanks, quotes and a semicolon in the path: it must stay one argument.
  const std::string Folder = Dir.Path.string() + "/saver \"dir\"; x";
  fs::create_directories(Folder);
  const std::string Saver = Folder + "/my saver";
  const std::string Record = (Dir.Path / "argv").string();
  {
    std::ofstream Script(Saver);
    Script << "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > " << Quoted(Record + ".part") << " && mv "
           << Quoted(Record + ".part") << " " << Quoted(Record) << "\n";
  }
  fs::permissions(Saver, fs::perms::owner_all);

  TActions A;
  auto Action = std::make_unique<TKvActionScreenSaver>(A.Ctx);
  Action->UseCustom = true;
  Action->CustomPath = Saver;
  // Through the settings text, as a preset brings it.
  Action->SetConfigString(Action->GetConfigString());
  TKvActionResult Outcome = arContinue;
  Action->Execute(Outcome);
  EXPECT_EQ(Outcome, arContinue);
  EXPECT_EQ(A.F.Loop.ElapsedMs(), 500u);
  EXPECT_EQ(AwaitFile(Record), Saver + '\0' + "-root" + '\0');
}

TEST(CustomScreenSaver, ProgramThatCannotStartIsSilent) {
  EnsureBus();
  TTempDir Dir;
  const std::string NotExecutable = (Dir.Path / "plain").string();
  std::ofstream(NotExecutable) << "#!/bin/sh\n";
  TActions A;
  const std::size_t Children = PendingChildren();
  for (const std::string& Path :
       {std::string(), (Dir.Path / "missing").string(), NotExecutable, Dir.Path.string()}) {
    SCOPED_TRACE(Path);
    A.Run("ScreenSaver", "USECUSTOM=True;CUSTOMPATH=" + TQueryStr::Escape(Path) + ";");
  }
  EXPECT_EQ(PendingChildren(), Children);
  EXPECT_TRUE(A.F.Reporter.Reports.empty());
}

}  // namespace
