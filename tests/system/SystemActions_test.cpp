// The system actions against the real layer: children of the test for Run Program and Kill
// Process, a stand-in opener, windows on Xvfb, a private sound server and a NetworkManager mock.
#include "engine/MyKvActionsSystem.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "engine/MyQueryStr.h"
#include "kit/DBusRig.h"
#include "kit/FakeContext.h"
#include "kit/Files.h"
#include "kit/PulseRig.h"
#include "kit/TempEnv.h"
#include "kit/Wait.h"
#include "kit/WaveImage.h"
#include "kit/XvfbRig.h"
#include "platform/Process.h"
#include "platform/Sound.h"
#include "system/MyModulesWindows.h"

// Xlib last: its macros must not meet the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The private bus must be in place before Qt makes its first bus connection.
void EnsureApp() {
  TDBusRig::Shared();
  static int argc = 1;
  static char name[] = "SystemActions_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

int CountProcesses(const std::string& Name) {
  TProcessItemList List;
  GetProcessList(List);
  int N = 0;
  for (const auto& P : List)
    N += P.Name == Name;
  return N;
}

struct SystemActions : ::testing::Test {
  SystemActions() {
    EnsureApp();
    RegisterActionTypes(Types, Ctx);
  }
  ~SystemActions() override { FreeActionList(Types); }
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
  TTempDir TempDir;
  const std::string Temp = TempDir.Path.string();
};

}  // namespace

TEST_F(SystemActions, RunProgramWithWaitBlocksTheMessageLoop) {
  bool Fired = false;
  QTimer::singleShot(10, [&] { Fired = true; });
  const auto Start = std::chrono::steady_clock::now();
  Run("RunProgram", "COMMAND=/bin/sleep 0.3;WAIT=True;");
  EXPECT_GE(std::chrono::steady_clock::now() - Start, 300ms);
  // Nothing was handled while the program ran.
  EXPECT_FALSE(Fired);
  EXPECT_TRUE(WaitUntil(
      [&] {
        QCoreApplication::processEvents();
        return Fired;
      },
      std::chrono::seconds(10)));
}

TEST_F(SystemActions, RunProgramWithoutWaitReturnsWhileTheProgramRuns) {
  const std::size_t Children = PendingChildren();
  Run("RunProgram", "COMMAND=/bin/sleep 0.5;WAIT=False;");
  EXPECT_EQ(PendingChildren(), Children + 1);
  EXPECT_TRUE(WaitUntil([&] { return PendingChildren() == Children; }, std::chrono::seconds(10)));
}

TEST_F(SystemActions, KillProcessEndsEveryCopyWhateverTheCaseOfTheName) {
  // Copies of sleep under names no other process has.
  const std::string Name = "kvSleeper" + std::to_string(getpid());
  const std::string Other = "kvOther" + std::to_string(getpid());
  fs::copy_file("/bin/sleep", Temp + "/" + Name);
  fs::copy_file("/bin/sleep", Temp + "/" + Other);
  const std::size_t Children = PendingChildren();
  for (const std::string& Program : {Name, Name, Other})
    Run("RunProgram", "COMMAND=\"" + Temp + "/" + Program + "\" 30;WAIT=False;");
  ASSERT_TRUE(WaitUntil([&] { return CountProcesses(Name) == 2 && CountProcesses(Other) == 1; },
                        std::chrono::seconds(10)));

  std::string Upper = Name;
  for (char& C : Upper)
    C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  Run("KillProcess", "PROCESSNAME=" + Upper + ";");
  EXPECT_TRUE(WaitUntil([&] { return CountProcesses(Name) == 0; }, std::chrono::seconds(10)));
  EXPECT_EQ(CountProcesses(Other), 1);

  Run("KillProcess", "PROCESSNAME=" + Other + ";");
  EXPECT_TRUE(WaitUntil([&] { return PendingChildren() == Children; }, std::chrono::seconds(10)));
}

TEST_F(SystemActions, OpenFileHandsTheFileToTheOpener) {
  const std::string Dump = Temp + "/opened";
  TEnvScope Opener("KORVANE_OPENER", KORVANE_ARGV_DUMP);
  TEnvScope DumpTo("KV_ARGV_DUMP", Dump.c_str());
  const std::string Report = Temp + "/year report; $(true).pdf";
  std::ofstream(Report) << "%PDF";
  TQueryStr Settings;
  Settings.WriteString("FileName", Report);
  Run("OpenFile", Settings.GetText());
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(Dump); }, std::chrono::seconds(10)));
  std::ifstream In(Dump, std::ios::binary);
  const std::string Records((std::istreambuf_iterator<char>(In)), {});
  // One argument, the file's address, whatever the name holds.
  const std::size_t First = Records.find('\0');
  ASSERT_NE(First, std::string::npos);
  const std::size_t Second = Records.find('\0', First + 1);
  const std::string Argument = Records.substr(First + 1, Second - First - 1);
  EXPECT_EQ(Argument.rfind("A:file://", 0), 0u) << Argument;
  EXPECT_EQ(Records.find("A:", Second + 1), std::string::npos) << "more than one argument";
}

TEST_F(SystemActions, CloseWindowAsksTheWindowToClose) {
  TXvfbRig X;
  ResetWindowConnection();
  Display* D = XOpenDisplay(X.Display().c_str());
  ASSERT_NE(D, nullptr);
  const Atom Protocols = XInternAtom(D, "WM_PROTOCOLS", False);
  const Atom Delete = XInternAtom(D, "WM_DELETE_WINDOW", False);
  auto MakeWindow = [&](const char* Title) {
    const Window W = XCreateSimpleWindow(D, DefaultRootWindow(D), 0, 0, 50, 50, 0, 0, 0);
    XStoreName(D, W, Title);
    Atom P = Delete;
    XSetWMProtocols(D, W, &P, 1);
    XMapWindow(D, W);
    return W;
  };
  const Window Notes = MakeWindow("Notes - Editor");
  const Window Other = MakeWindow("Calculator");
  XSync(D, False);
  // Whether a window was asked to close, waiting a little for the message.
  auto AskedToClose = [&](Window W) {
    const auto Deadline = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < Deadline) {
      XEvent E;
      if (XCheckTypedWindowEvent(D, W, ClientMessage, &E))
        return E.xclient.message_type == Protocols &&
               static_cast<Atom>(E.xclient.data.l[0]) == Delete;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  };

  for (const char* Text : {"WINDOWTITLE=Notes - Editor;", "WINDOWTITLE=*editor;"}) {
    SCOPED_TRACE(Text);
    Run("CloseWindow", Text);
    EXPECT_TRUE(AskedToClose(Notes));
  }
  // The exact title is compared exactly. The request to the other window then comes after
  // any request the first would have had, so once it is there the first has none waiting.
  Run("CloseWindow", "WINDOWTITLE=notes - editor;");
  Run("CloseWindow", "WINDOWTITLE=Calculator;");
  EXPECT_TRUE(AskedToClose(Other));
  XSync(D, False);
  XEvent E;
  EXPECT_FALSE(XCheckTypedWindowEvent(D, Notes, ClientMessage, &E));
  XCloseDisplay(D);
  ResetWindowConnection();
}

TEST_F(SystemActions, VolumeAndPlaySoundOnTheSoundServer) {
  TPulseRig& Rig = TPulseRig::Shared();
  auto Previous = SetSoundPlatform(nullptr);
  Rig.SetOutputMuted(false);
  Run("Volume", "MUTE=True;");
  EXPECT_TRUE(Rig.OutputMuted());
  Run("Volume", "MUTE=True;");
  EXPECT_TRUE(Rig.OutputMuted());
  Run("Volume", "MUTE=False;");
  EXPECT_FALSE(Rig.OutputMuted());

  const std::string Ding = Temp + "/ding.wav";
  TWaveSpec Spec;
  Spec.Rate = 8000;
  Spec.Data = Pcm16Bytes(RampSamples(8000 / 5));
  WriteFile(Ding, MakeWaveImage(Spec));
  // Waited for: heard to its end before the action returns.
  Run("PlaySound", "FILE=" + Ding + ";WAIT=True;");
  EXPECT_EQ(Rig.PlaybackStreams(), 0);
  // Not waited for: it plays on while the run goes on, and ends by itself.
  Run("PlaySound", "FILE=" + Ding + ";WAIT=False;");
  EXPECT_EQ(Rig.PlaybackStreams(), 1);
  EXPECT_TRUE(WaitUntil([&] { return Rig.PlaybackStreams() == 0; }, std::chrono::seconds(10)));
  SetSoundPlatform(std::move(Previous));
}

TEST_F(SystemActions, HangUpEndsTheModemConnection) {
  TDBusMock& NM = TDBusRig::Shared().StartTemplate("networkmanager");
  NM.Exec(
      "import dbusmock\n"
      "nm = dbusmock.get_object('/org/freedesktop/NetworkManager')\n"
      "paths = []\n"
      "for i, t in enumerate(['802-11-wireless', 'gsm']):\n"
      "    p = '/org/freedesktop/NetworkManager/ActiveConnection/%d' % i\n"
      "    self.AddObject(p, 'org.freedesktop.NetworkManager.Connection.Active', {'Type': t}, [])\n"
      "    paths.append(dbus.ObjectPath(p))\n"
      "nm.Set('org.freedesktop.NetworkManager', 'ActiveConnections', "
      "dbus.Array(paths, signature='o'))\n");
  NM.ClearCalls();
  Run("HangUp", "");
  EXPECT_EQ(NM.Calls("DeactivateConnection"),
            (std::vector<TDBusCallRecord>{
                {"DeactivateConnection", {"/org/freedesktop/NetworkManager/ActiveConnection/1"}}}));
  EXPECT_EQ(F.Loop.ElapsedMs(), 1000u);
  NM.Stop();
  // Without the service: nothing, and no pause.
  Run("HangUp", "");
  EXPECT_EQ(F.Loop.ElapsedMs(), 1000u);
}
