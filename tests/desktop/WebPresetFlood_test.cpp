// The program itself under a flood of web preset requests: the built binary on the offscreen
// platform, with a private bus and logind on it, its web interface on a loopback port.
//
// Every request on an empty project ends in the planner's "cannot be started" box. The box is
// modal, so each box that opens inside another one nests the main thread one loop deeper. How
// deep the main thread is, is read from outside: the stack pointer of its blocked system call
// (/proc/<pid>/syscall) against the top of its stack (/proc/<pid>/maps).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/ChildProcess.h"
#include "kit/DBusRig.h"
#include "kit/Files.h"
#include "kit/TempEnv.h"
#include "kit/Wait.h"
#include "platform/IniFile.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// A port nobody listens on now.
std::uint16_t FreeLoopbackPort() {
  const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof(Address);
  std::uint16_t Port = 0;
  if (::bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0 &&
      ::getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Length) == 0)
    Port = ntohs(Address.sin_port);
  ::close(Fd);
  return Port;
}

// One GET over a connection of its own; the status code, or -1 when no reply came.
int Get(std::uint16_t Port, const std::string& Target) {
  const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(Port);
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int Status = -1;
  if (::connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0) {
    const std::string Request = "GET " + Target +
                                " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Port) +
                                "\r\nConnection: close\r\n\r\n";
    std::string Reply;
    if (::send(Fd, Request.data(), Request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(Request.size())) {
      char Buffer[4096];
      pollfd Wait{Fd, POLLIN, 0};
      while (::poll(&Wait, 1, 20000) == 1) {
        const ssize_t Got = ::recv(Fd, Buffer, sizeof(Buffer), 0);
        if (Got <= 0)
          break;
        Reply.append(Buffer, static_cast<std::size_t>(Got));
      }
    }
    if (Reply.rfind("HTTP/1.", 0) == 0 && Reply.size() >= 12)
      Status = std::atoi(Reply.substr(9, 3).c_str());
  }
  ::close(Fd);
  return Status;
}

// How many bytes of its stack the main thread of Pid uses while it waits in a system call;
// none while it runs.
std::optional<std::uint64_t> WaitingStackDepth(pid_t Pid) {
  const std::string Proc = "/proc/" + std::to_string(Pid);
  // "<number> <six arguments> <stack pointer> <program counter>" while in a system call.
  std::istringstream Syscall(ReadFile(Proc + "/syscall"));
  std::vector<std::string> Fields;
  for (std::string Field; Syscall >> Field;)
    Fields.push_back(Field);
  if (Fields.size() != 9 || Fields[0] == "running" || Fields[0].rfind('-', 0) == 0)
    return std::nullopt;
  const std::uint64_t StackPointer = std::stoull(Fields[7], nullptr, 16);
  std::istringstream Maps(ReadFile(Proc + "/maps"));
  for (std::string Line; std::getline(Maps, Line);) {
    if (Line.find("[stack]") == std::string::npos)
      continue;
    const std::uint64_t Top = std::stoull(Line.substr(Line.find('-') + 1), nullptr, 16);
    if (StackPointer <= Top)
      return Top - StackPointer;
  }
  return std::nullopt;
}

// The depth once the main thread has waited at the same place for a while, or none after
// twenty seconds without that.
std::optional<std::uint64_t> SettledStackDepth(pid_t Pid) {
  const auto Deadline = std::chrono::steady_clock::now() + 20s;
  std::optional<std::uint64_t> Last;
  int Same = 0;
  while (std::chrono::steady_clock::now() < Deadline) {
    const std::optional<std::uint64_t> Now = WaitingStackDepth(Pid);
    Same = Now && Now == Last ? Same + 1 : 0;
    Last = Now;
    if (Same == 5)
      return Last;
    std::this_thread::sleep_for(100ms);
  }
  return std::nullopt;
}

struct WebPresetFlood : ::testing::Test {
  void SetUp() override {
    Port = FreeLoopbackPort();
    ASSERT_NE(Port, 0);
    // An empty project, the web interface on without credentials, nothing shown in a tray.
    std::ofstream(Config.Path / "korvane.ini")
        << "[General]\r\nShowTrayMessages=0\r\n\r\n[WebInterface]\r\nEnabled=1\r\n"
           "IP=127.0.0.1\r\nPort="
        << Port << "\r\nUsername=\r\nPassword=\r\n";
    Logind.MockCall("AddSession",
                    {"string:c1", "string:seat0", "uint32:1000", "string:someone", "boolean:true"});
  }
  void TearDown() override {
    if (Alive())
      EndChild(Pid);
    Logind.Stop();
  }

  void Launch() {
    for (char** Entry = environ; *Entry != nullptr; ++Entry) {
      const std::string Var = *Entry;
      const std::string Name = Var.substr(0, Var.find('='));
      if (Name != "DISPLAY" && Name != "WAYLAND_DISPLAY" && Name != "ASAN_OPTIONS")
        Env.push_back(Var);
    }
    const char* Asan = std::getenv("ASAN_OPTIONS");
    // The program's message loop keeps one small object past its end on purpose.
    Env.push_back(std::string("ASAN_OPTIONS=") + (Asan != nullptr ? Asan : "") + ":detect_leaks=0");
    Env.push_back("QT_QPA_PLATFORM=offscreen");
    Env.push_back("KORVANE_CONFIG_DIR=" + Config.Path.string());
    Env.push_back("XDG_CONFIG_HOME=" + (Home.Path / "config").string());
    Env.push_back("XDG_RUNTIME_DIR=" + Runtime.Path.string());
    Env.push_back("XDG_SESSION_ID=c1");
    TChildOptions Options;
    Options.Env = &Env;
    Pid = SpawnChild({KORVANE_BINARY}, Options);
  }
  // False once the program has ended; its wait status is then in Exit.
  bool Alive() {
    if (Exit || Pid <= 0)
      return false;
    int Status = 0;
    if (::waitpid(Pid, &Status, WNOHANG) != Pid)
      return true;
    Exit = Status;
    return false;
  }

  TDBusMock& Logind = TDBusRig::Shared().StartTemplate("logind");
  TTempDir Config, Runtime, Home;
  std::vector<std::string> Env;
  std::uint16_t Port = 0;
  pid_t Pid = -1;
  std::optional<int> Exit;
};

TEST_F(WebPresetFlood, OneReportBoxAtATimeAndTheStateIsSavedOnTermination) {
  Launch();
  WaitUntil([&] { return Get(Port, "/") == 200 || !Alive(); }, 30s,
            [] { std::this_thread::sleep_for(50ms); });
  ASSERT_EQ(Get(Port, "/"), 200);

  const std::optional<std::uint64_t> Idle = SettledStackDepth(Pid);
  ASSERT_TRUE(Idle);
  // The first request opens the box, and the main thread waits inside it.
  ASSERT_EQ(Get(Port, "/preset?name=Missing"), 200);
  std::optional<std::uint64_t> OneBox;
  for (int Try = 0; Try < 10 && (!OneBox || *OneBox <= *Idle); ++Try)
    OneBox = SettledStackDepth(Pid);
  ASSERT_TRUE(OneBox);
  ASSERT_GT(*OneBox, *Idle) << "the report box did not open";
  const std::uint64_t PerBox = *OneBox - *Idle;

  // The flood, a few connections at a time; every request is answered.
  std::atomic<int> Answered = 0;
  std::vector<std::thread> Clients;
  for (int C = 0; C < 8; ++C)
    Clients.emplace_back([&] {
      for (int I = 0; I < 40; ++I)
        if (Get(Port, "/preset?name=Missing") == 200)
          ++Answered;
    });
  for (std::thread& Client : Clients)
    Client.join();
  EXPECT_EQ(Answered, 320);
  ASSERT_TRUE(Alive()) << "status " << Exit.value_or(0);

  // The requests wait behind the open box instead of opening boxes inside it.
  const std::optional<std::uint64_t> AfterFlood = SettledStackDepth(Pid);
  ASSERT_TRUE(AfterFlood);
  EXPECT_LT(*AfterFlood, *OneBox + PerBox / 2)
      << "idle " << *Idle << ", one box " << *OneBox << ", after the flood " << *AfterFlood;
  EXPECT_EQ(Get(Port, "/"), 200);

  ::kill(Pid, SIGTERM);
  WaitUntil([&] { return !Alive(); }, 30s);
  ASSERT_TRUE(Exit) << "still running after SIGTERM";
  ASSERT_TRUE(WIFEXITED(*Exit)) << "status " << *Exit;
  EXPECT_EQ(WEXITSTATUS(*Exit), 0);
  TIniFile Ini;
  Ini.LoadFromFile((Config.Path / "korvane.ini").string());
  EXPECT_EQ(Ini.ReadString("WebInterface", "Port", ""), std::to_string(Port));
  // Keys the file did not hold are written at the end.
  EXPECT_EQ(Ini.ReadString("Protection", "Enabled", "<missing>"), "0");
  EXPECT_TRUE(fs::exists(Config.Path / "Presets" / "[default].kvp"));
}

}  // namespace

int main(int argc, char** argv) {
  bool Listing = false;
  for (int I = 1; I < argc; ++I)
    Listing = Listing || std::string(argv[I]) == "--gtest_list_tests";
  // The program reaches the private bus only.
  if (!Listing)
    TDBusRig::Shared();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
