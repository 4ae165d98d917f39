// The Ping Stops and Network Usage events on the fake loop with virtual time. Ping threads are
// real threads running a scripted echo routine; their posts are awaited before the loop runs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "engine/MyKvEventsNet.h"
#include "kit/FakeContext.h"
#include "kit/FakeIcmp.h"
#include "kit/FakeItems.h"
#include "kit/FakeNetInterfaces.h"
#include "kit/FakeSysfsNet.h"
#include "platform/DecimalSeparator.h"
#include "platform/Exception.h"

namespace {

// The fake loop, with every post counted so a test can wait for a worker thread's result.
class TPostWatch : public IMessageLoop {
 public:
  explicit TPostWatch(TFakeMessageLoop& Loop) : Loop(Loop) {}
  HWND AllocateHWnd(TWndProc Proc) override { return Loop.AllocateHWnd(std::move(Proc)); }
  void DeallocateHWnd(HWND Wnd) override { Loop.DeallocateHWnd(Wnd); }
  bool PostMessage(HWND Wnd, std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam,
                   std::unique_ptr<TPayload> Payload) override {
    const bool Ok = Loop.PostMessage(Wnd, Msg, WParam, LParam, std::move(Payload));
    std::lock_guard<std::mutex> Hold(Lock);
    ++Posts;
    Changed.notify_all();
    return Ok;
  }
  bool SetTimer(HWND Wnd, std::uint32_t Interval) override { return Loop.SetTimer(Wnd, Interval); }
  void KillTimer(HWND Wnd) override { Loop.KillTimer(Wnd); }
  void ProcessMessages() override { Loop.ProcessMessages(); }
  void RunFor(std::uint32_t Ms) override { Loop.RunFor(Ms); }

  void WaitForPosts(int Count) {
    std::unique_lock<std::mutex> Hold(Lock);
    Changed.wait(Hold, [&] { return Posts >= Count; });
  }

 private:
  TFakeMessageLoop& Loop;
  std::mutex Lock;
  std::condition_variable Changed;
  int Posts = 0;
};

int FakeSocket(int) {
  return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}
int NoSocket(int) {
  errno = EACCES;
  return -1;
}

// Echo results handed out in call order; a result of Hold blocks that call until Release.
struct TPingScript {
  static constexpr std::int32_t Hold = -100;
  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<std::int32_t> Results;
  std::vector<std::string> Hosts;
  bool Released = false;
  int Returned = 0;

  std::int32_t Ping(const std::string& Host) {
    std::unique_lock<std::mutex> L(Lock);
    Hosts.push_back(Host);
    std::int32_t R = -1;
    if (!Results.empty()) {
      R = Results.front();
      Results.pop_front();
    }
    if (R == Hold) {
      Changed.wait(L, [&] { return Released; });
      R = 3;
    }
    ++Returned;
    Changed.notify_all();
    return R;
  }
  void Release() {
    std::lock_guard<std::mutex> L(Lock);
    Released = true;
    Changed.notify_all();
  }
  void WaitReturned(int N) {
    std::unique_lock<std::mutex> L(Lock);
    Changed.wait(L, [&] { return Returned >= N; });
  }
};

struct NetEvents : ::testing::Test {
  TFakeContext F;
  TPostWatch Watch{F.Loop};
  TContext Platform{Watch, F.Loop, F.Reporter};
  TFakeEditors Editors;
  TKvContext Ctx{Platform, &Editors.Factory};
  TPingScript Script;
  int Changes = 0;
  int PostsAwaited = 0;

  NetEvents() {
    Editors.Add("PingStops");
    Editors.Add("NetworkUsage");
    UseSockets(FakeSocket);
  }
  ~NetEvents() override { SetIcmpPlatform(nullptr); }
  // Sockets from Open, echoes from the script.
  void UseSockets(TFakeIcmp::TOpen Open) {
    SetIcmpPlatform(std::make_shared<TFakeIcmp>(
        Open, [this](const std::string& Host, std::uint32_t) { return Script.Ping(Host); }));
  }
  template <class T>
  std::unique_ptr<T> Make() {
    auto E = std::make_unique<T>(Ctx);
    E->OnChange = [this](TKvEventObject&) { ++Changes; };
    return E;
  }
  // One timer period: the tick's thread has posted and its result has been handled.
  void Tick(TKvEventPingStops& E) {
    F.Loop.advance(E.Timer.Interval());
    Watch.WaitForPosts(++PostsAwaited);
    F.Loop.runUntilIdle();
  }
};

// ---------------------------------------------------------------------------------------------
// Ping Stops

TEST_F(NetEvents, PingStopsTriggersAfterSilenceAndDropsBackOnAReply) {
  auto E = Make<TKvEventPingStops>();
  E->Address = "host.example";
  E->Seconds = 2;
  E->Start();
  EXPECT_EQ(E->Timer.Interval(), 500u);
  EXPECT_EQ(E->GetStatus(), "Last reply: 0 s Ping: ---");

  // Silent for 2000 ms: the first tick at least 2 s after Start triggers.
  Script.Results = {-1, -1, -1, -1, 0, 17};
  for (int I = 0; I < 3; ++I)
    Tick(*E);
  EXPECT_FALSE(E->Triggered);
  EXPECT_EQ(E->GetStatus(), "Last reply: 1 s Ping: ---");
  Tick(*E);  // 2000 ms
  EXPECT_TRUE(E->Triggered);
  EXPECT_EQ(Changes, 1);

  // The request of the 2500 ms tick gets a 0 ms reply, which counts; the next tick drops back.
  Tick(*E);
  EXPECT_TRUE(E->Triggered);
  EXPECT_EQ(E->LastRoundTrip, 0);
  EXPECT_EQ(E->GetStatus(), "Last reply: 0 s Ping: 0 ms");
  Tick(*E);
  EXPECT_FALSE(E->Triggered);
  EXPECT_EQ(Changes, 2);
  EXPECT_EQ(E->LastRoundTrip, 17);

  // Each tick pinged the address once, on a thread of its own.
  EXPECT_EQ(Script.Hosts, std::vector<std::string>(6, "host.example"));
  EXPECT_TRUE(F.Reporter.Reports.empty());
}

TEST_F(NetEvents, PingStopsPeriodFollowsSeconds) {
  struct TRow {
    const char* Settings;
    std::int32_t Seconds;
    std::uint32_t Period;
  };
  const TRow Rows[] = {
      {"ADDRESS=a;", 1, 500},  // a missing key loads 0, which runs as 1
      {"SECONDS=-5;", 1, 500},     {"SECONDS=3;", 3, 500},       {"SECONDS=4;", 4, 1000},
      {"SECONDS=10;", 10, 1000},   {"SECONDS=11;", 11, 2000},    {"SECONDS=30;", 30, 2000},
      {"SECONDS=31;", 31, 4000},   {"SECONDS=60;", 60, 4000},    {"SECONDS=61;", 61, 8000},
      {"SECONDS=120;", 120, 8000}, {"SECONDS=121;", 121, 15000},
  };
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.Settings);
    auto E = Make<TKvEventPingStops>();
    E->SetConfigString(R.Settings);
    E->Start();
    EXPECT_EQ(E->Seconds, R.Seconds);
    EXPECT_EQ(E->Timer.Interval(), R.Period);
    EXPECT_TRUE(E->Active);
  }
}

TEST_F(NetEvents, PingStopsWithSecondsElevenTriggersBetweenElevenAndThirteenSeconds) {
  auto E = Make<TKvEventPingStops>();
  E->Seconds = 11;
  E->Start();
  int Ticks = 0;
  while (!E->Triggered) {
    Tick(*E);
    ++Ticks;
  }
  EXPECT_EQ(Ticks * E->Timer.Interval(), 12000u);
}

TEST_F(NetEvents, PingStopsStartFailsCleanlyWithoutAnIcmpSocket) {
  UseSockets(NoSocket);
  auto E = Make<TKvEventPingStops>();
  E->Seconds = 0;
  E->LastRoundTrip = 42;
  E->LastReply = 7;
  try {
    E->Start();
    FAIL() << "no error";
  } catch (const Exception& Err) {
    EXPECT_EQ(std::string(Err.what()).rfind("ICMP echo not available", 0), 0u) << Err.what();
  }
  // Nothing changed, nothing runs, and so nothing can report silence from a ping never sent.
  EXPECT_FALSE(E->Active);
  EXPECT_FALSE(E->Timer.Enabled());
  EXPECT_EQ(E->Seconds, 0);
  EXPECT_EQ(E->LastRoundTrip, 42);
  EXPECT_EQ(E->LastReply, 7u);
  F.Loop.advance(5000);
  EXPECT_TRUE(Script.Hosts.empty());
  EXPECT_EQ(E->GetStatus(), "");
}

TEST_F(NetEvents, PingStopsResultsAfterStopAndAfterRestart) {
  auto E = Make<TKvEventPingStops>();
  E->Seconds = 1;
  E->Start();
  Script.Results = {TPingScript::Hold};
  F.Loop.advance(500);  // the request is in flight
  E->Stop();
  F.Loop.advance(1000);

  // Start again: silence counts from the new Start, and the old request's reply still counts.
  E->Start();
  EXPECT_EQ(E->LastRoundTrip, -1);
  F.Loop.advance(400);
  Script.Release();
  Watch.WaitForPosts(++PostsAwaited);
  F.Loop.runUntilIdle();
  EXPECT_EQ(E->LastRoundTrip, 3);
  EXPECT_EQ(E->GetStatus(), "Last reply: 0 s Ping: 3 ms");
  EXPECT_EQ(E->LastReply, F.Loop.GetTickCount());

  // A result that arrives while stopped still lands on the event.
  Script.Results = {9};
  F.Loop.advance(500);
  E->Stop();
  Watch.WaitForPosts(++PostsAwaited);
  F.Loop.runUntilIdle();
  EXPECT_EQ(E->LastRoundTrip, 9);
  EXPECT_EQ(E->LastReply, F.Loop.GetTickCount());
  EXPECT_EQ(E->GetStatus(), "");
}

TEST_F(NetEvents, PingStopsLateResultAfterTheEventIsGoneIsDropped) {
  auto E = Make<TKvEventPingStops>();
  E->Seconds = 1;
  E->Start();
  Script.Results = {TPingScript::Hold};
  F.Loop.advance(500);
  const HWND Wnd = E->WindowHandle;
  E.reset();
  EXPECT_FALSE(F.Loop.HasWindow(Wnd));
  Script.Release();
  Script.WaitReturned(1);
  F.Loop.runUntilIdle();
  EXPECT_EQ(F.Loop.PendingPosts(), 0u);
  EXPECT_TRUE(F.Reporter.Reports.empty());
}

TEST_F(NetEvents, PingStopsSettingsDescriptionAndEditor) {
  auto E = Make<TKvEventPingStops>();
  EXPECT_EQ(E->Seconds, 10);
  EXPECT_EQ(E->LastRoundTrip, -1);
  EXPECT_NE(E->WindowHandle, 0u);  // every instance has its window, prototypes included
  E->Address = "10.0.0.1; x";
  E->Seconds = 25;
  EXPECT_EQ(E->GetDescription(), "\"10.0.0.1; x\" dead for 25 s");
  auto C = CloneEvent(*E);
  auto& P = static_cast<TKvEventPingStops&>(*C);
  EXPECT_EQ(P.Address, "10.0.0.1; x");
  EXPECT_EQ(P.Seconds, 25);
  EXPECT_NE(P.WindowHandle, E->WindowHandle);

  E->ConfigToEditor();
  TFakeEditor& Ed = *Editors.Created.at(0);
  EXPECT_EQ(Ed.Texts["HostEditor"], "10.0.0.1; x");
  EXPECT_EQ(Ed.Texts["SecondsEditor"], "25");
  EXPECT_EQ(Ed.Ints["SecondsUpDown"], 25);
  const std::pair<const char*, std::int32_t> Typed[] = {{"0", 0}, {"", 1}, {"abc", 1}, {"7", 7}};
  for (const auto& [Text, Want] : Typed) {
    Ed.Texts["SecondsEditor"] = Text;
    Ed.Texts["HostEditor"] = " host ";
    E->EditorToConfig();
    EXPECT_EQ(E->Seconds, Want) << Text;
    EXPECT_EQ(E->Address, " host ");
  }
}

// ---------------------------------------------------------------------------------------------
// Network Usage

struct NetworkUsage : NetEvents {
  TFakeSysfsNet Tree;
  std::unique_ptr<TKvEventNetworkUsage> E = Make<TKvEventNetworkUsage>();
  unsigned long long Rx = 1000000, Tx = 2000000;

  NetworkUsage() {
    Tree.Add("lo", 1, "00:00:00:00:00:00", 6);
    Tree.Add("eth0", 2, "de:ad:be:ef:00:01", 6, Rx, Tx);
    Tree.Add("eth0.5", 3, "de:ad:be:ef:00:01", 6);
    UseNetInterfaces(Tree.Root);
    E->InterfaceMAC = "de-ad-be-ef-00-01";
  }
  ~NetworkUsage() override { SetNetInterfacePlatform(nullptr); }

  // The next second carries these many bytes each way.
  void Second(unsigned long long In, unsigned long long Out) {
    Rx += In;
    Tx += Out;
    Tree.SetCounters("eth0", Rx, Tx);
    F.Loop.advance(1000);
  }
};

TEST_F(NetworkUsage, QuietLineTriggersAtTheTickCountAndOneBusyTickRestartsIt) {
  E->Usage = 5;
  E->Seconds = 10;
  E->Start();
  EXPECT_EQ(E->IfIndex, 2u);  // the first with that MAC
  EXPECT_EQ(E->GetStatus(), "Usage 0" + DecimalSeparator() + "0 KB/s, below for 0 s");
  for (int I = 0; I < 9; ++I)
    Second(1024, 1024);  // 2 KB/s
  EXPECT_FALSE(E->Triggered);
  EXPECT_EQ(E->Counter, 9);
  Second(2048, 0);
  EXPECT_TRUE(E->Triggered);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(E->GetStatus(), "Usage 2" + DecimalSeparator() + "0 KB/s, below for 10 s");

  Second(3 * 1024, 3 * 1024);  // 3 + 3 = 6 KB/s, above 5
  EXPECT_FALSE(E->Triggered);
  EXPECT_EQ(E->Counter, 0);
  EXPECT_EQ(Changes, 2);
  EXPECT_DOUBLE_EQ(E->CurrentRate, 6.0);
}

TEST_F(NetworkUsage, RateCountsTheChosenTrafficStrictlyBelowTheLimit) {
  struct TRow {
    int Traffic;
    unsigned long long In, Out;
    std::int32_t Usage;
    double Rate;
    bool Below;
  };
  const TRow Rows[] = {
      {ntTotal, 3072, 3072, 5, 6.0, false},  {ntDownload, 3072, 3072, 5, 3.0, true},
      {ntUpload, 1024, 9216, 5, 9.0, false}, {ntUpload, 9216, 1024, 5, 1.0, true},
      {ntDownload, 5120, 0, 5, 5.0, false},  // exactly the limit is not below it
      {7, 1024, 1024, 3, 2.0, true},         // an unknown kind counts as total
      {ntTotal, 0, 0, 0, 0.0, false},        // nothing is below 0
  };
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.Traffic);
    E->Traffic = static_cast<TKvNetworkTraffic>(R.Traffic);
    E->Usage = R.Usage;
    E->Seconds = 5;
    E->Start();
    Second(R.In, R.Out);
    EXPECT_DOUBLE_EQ(E->CurrentRate, R.Rate);
    EXPECT_EQ(E->Counter, R.Below ? 1 : 0);
    E->Stop();
  }
}

TEST_F(NetworkUsage, CounterWrapLateTickAndVanishedInterface) {
  E->Usage = 3;
  E->Seconds = 3;
  Rx = 0xFFFFFF00ULL;
  Tree.SetCounters("eth0", Rx, Tx);
  E->Start();
  // The kernel's counter passes 2^32: 512 bytes, not four gigabytes.
  Second(0x200, 0);
  EXPECT_DOUBLE_EQ(E->CurrentRate, 0.5);
  EXPECT_EQ(E->GetStatus(), "Usage 0" + DecimalSeparator() + "5 KB/s, below for 1 s");

  // A tick two seconds late averages over the two seconds and counts once.
  Rx += 4096;
  Tree.SetCounters("eth0", Rx, Tx);
  F.Loop.Sleep(2000);  // the GUI thread is blocked
  F.Loop.runUntilIdle();
  EXPECT_DOUBLE_EQ(E->CurrentRate, 2.0);
  EXPECT_EQ(E->Counter, 2);

  // The interface goes: one huge step to zero counters, then quiet zeros that trigger.
  Tree.Remove("eth0");
  F.Loop.advance(1000);
  EXPECT_EQ(E->Counter, 0);
  for (int I = 0; I < 3; ++I)
    F.Loop.advance(1000);
  EXPECT_DOUBLE_EQ(E->CurrentRate, 0.0);
  EXPECT_TRUE(E->Triggered);
  EXPECT_TRUE(F.Reporter.Reports.empty());
}

TEST_F(NetworkUsage, SecondsZeroNegativeAndATickWithoutElapsedTime) {
  E->Usage = 0;
  E->Seconds = 0;
  E->Start();
  // No time has passed since the first sample: nothing changes, not even with Seconds 0.
  E->Check();
  EXPECT_FALSE(E->Triggered);
  EXPECT_EQ(Changes, 0);
  Second(999999, 999999);
  EXPECT_TRUE(E->Triggered);  // 0 ticks are always reached, whatever the rate
  E->Stop();
  EXPECT_TRUE(E->Triggered);  // Stop leaves it

  E->Seconds = -4;
  E->Start();
  EXPECT_FALSE(E->Triggered);
  EXPECT_EQ(E->Seconds, 1);
}

TEST_F(NetworkUsage, InterfacesWithoutAHardwareAddressAreKnownByName) {
  // Loopback, a VPN and a tunnel all lack a hardware address.
  Tree.Add("wg0", 4, "", 0, 7000, 8000);
  Tree.Add("tun0", 5, "", -1);
  struct TRow {
    const char* Text;
    unsigned Index;
  };
  const TRow Rows[] = {
      {"wg0", 4},
      {"tun0", 5},
      {"lo", 1},
      {"DE-AD-BE-EF-00-01", 2},
      // What settings stored before: the first of them by index, as ever.
      {"00-00-00-00-00-00", 1},
  };
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.Text);
    auto N = Make<TKvEventNetworkUsage>();
    N->SetConfigString(std::string("INTERFACE=") + R.Text + ";USAGE=5;SECONDS=3;");
    N->Start();
    EXPECT_EQ(N->IfIndex, R.Index);
    N->Stop();
  }

  // The VPN's own counters are the ones watched.
  auto Vpn = Make<TKvEventNetworkUsage>();
  Vpn->SetConfigString("INTERFACE=wg0;USAGE=5;SECONDS=3;TRAFFIC=1;");
  Vpn->Start();
  Tree.SetCounters("wg0", 7000 + 8192, 8000);
  F.Loop.advance(1000);
  EXPECT_DOUBLE_EQ(Vpn->CurrentRate, 8.0);
}

TEST_F(NetworkUsage, StartErrors) {
  struct TRow {
    const char* MAC;
    std::string Root;
    std::string Error;
  };
  const TRow Rows[] = {
      {"DE-AD-BE-EF-00-01", Tree.Root + "/none",
       "Not able to load IP Helper library: " + Tree.Root + "/none/class/net"},
      {"", Tree.Root, "Cannot get index for interface: "},
      {"DE-AD-BE-EF-00-99", Tree.Root, "Cannot get index for interface: DE-AD-BE-EF-00-99"},
  };
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.Error);
    UseNetInterfaces(R.Root);
    auto N = Make<TKvEventNetworkUsage>();
    N->InterfaceMAC = R.MAC;
    try {
      N->Start();
      ADD_FAILURE() << "no error";
    } catch (const Exception& Err) {
      EXPECT_EQ(std::string(Err.what()), R.Error);
    }
    EXPECT_FALSE(N->Active);
    EXPECT_FALSE(N->Timer.Enabled());
  }
}

TEST_F(NetworkUsage, SettingsDescriptionAndEditor) {
  auto N = Make<TKvEventNetworkUsage>();
  N->SetConfigString("INTERFACE=00-1A-2B-3C-4D-5E;TRAFFIC=258;");
  EXPECT_EQ(N->InterfaceMAC, "00-1A-2B-3C-4D-5E");
  EXPECT_EQ(N->Usage, 0);
  EXPECT_EQ(N->Seconds, 0);
  EXPECT_EQ(N->Traffic, ntUpload);  // the low 8 bits
  EXPECT_EQ(N->GetConfigString(), "INTERFACE=00-1A-2B-3C-4D-5E;USAGE=0;SECONDS=0;TRAFFIC=2;");

  const std::pair<int, const char*> Descriptions[] = {
      {ntTotal, "Below 5 KB/s for 10 s"},
      {ntDownload, "Download below 5 KB/s for 10 s"},
      {ntUpload, "Upload below 5 KB/s for 10 s"},
      {9, "Below 5 KB/s for 10 s"},
  };
  for (const auto& [Traffic, Text] : Descriptions) {
    E->Traffic = static_cast<TKvNetworkTraffic>(Traffic);
    EXPECT_EQ(E->GetDescription(), Text);
  }

  const std::pair<int, const char*> Radios[] = {
      {ntTotal, "RB_Total"}, {ntDownload, "RB_Download"}, {ntUpload, "RB_Upload"}, {9, "RB_Total"}};
  for (const auto& [Traffic, Radio] : Radios) {
    E->Traffic = static_cast<TKvNetworkTraffic>(Traffic);
    E->ConfigToEditor();
    TFakeEditor& Ed = *Editors.Created.back();
    for (const char* Name : {"RB_Total", "RB_Download", "RB_Upload"})
      EXPECT_EQ(Ed.Checks[Name], std::string(Name) == Radio) << Traffic << " " << Name;
    EXPECT_EQ(Ed.Texts["InterfaceMAC"], "de-ad-be-ef-00-01");
    EXPECT_EQ(Ed.Texts["Edit_Usage"], "5");
    EXPECT_EQ(Ed.Ints["UpDown_Seconds"], 10);
  }

  TFakeEditor& Ed = *Editors.Created.back();
  Ed.Texts = {{"Edit_Usage", ""}, {"Edit_Seconds", "0"}, {"InterfaceMAC", "AA-BB"}};
  Ed.Checks = {{"RB_Upload", true}};
  E->EditorToConfig();
  EXPECT_EQ(E->Usage, 1);
  EXPECT_EQ(E->Seconds, 0);
  EXPECT_EQ(E->InterfaceMAC, "AA-BB");
  EXPECT_EQ(E->Traffic, ntUpload);
}

TEST(NetworkUsageFormat, OneDecimalToTheNearestTenth) {
  struct TRow {
    double Value;
    const char* Sep;
    const char* Text;
  };
  const TRow Rows[] = {
      {0.0, ".", "0.0"},
      {0.04, ".", "0.0"},
      {0.25, ".", "0.3"},  // ties away from 0
      {0.96, ".", "1.0"},
      {1234.56, ".", "1234.6"},  // no grouping
      {0.04, ",", "0,0"},
      {12.34, ",", "12,3"},
      {5.0, "\xD9\xAB",
       "5\xD9\xAB"
       "0"},
  };
  for (const TRow& R : Rows)
    EXPECT_EQ(FormatOneDecimal(R.Value, R.Sep), R.Text) << R.Value;
}

}  // namespace
