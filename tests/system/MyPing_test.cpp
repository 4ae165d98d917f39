#include "system/MyPing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kit/FakeIcmp.h"
#include "kit/FakeMessageLoop.h"
#include "platform/Exception.h"
#include "system/MyWindowMessages.h"

namespace {

int SystemSocket(int Type) {
  return ::socket(AF_INET, Type | SOCK_CLOEXEC, IPPROTO_ICMP);
}
int RefuseRaw(int Type) {
  if (Type == SOCK_RAW) {
    errno = EPERM;
    return -1;
  }
  return SystemSocket(Type);
}
int RefuseDatagram(int Type) {
  if (Type == SOCK_DGRAM) {
    errno = EACCES;
    return -1;
  }
  return SystemSocket(Type);
}
int RefuseBoth(int Type) {
  errno = Type == SOCK_DGRAM ? EACCES : EPERM;
  return -1;
}

// Makes LoadIcmp find only the given kind; false when this machine does not offer it.
bool UseKind(TIcmpSocketKind Kind) {
  SetIcmpPlatform(
      std::make_shared<TFakeIcmp>(Kind == TIcmpSocketKind::Datagram ? RefuseRaw : RefuseDatagram));
  try {
    LoadIcmp();
  } catch (const Exception&) {
    return false;
  }
  return IcmpSocketKind() == Kind;
}

const char* KindName(TIcmpSocketKind Kind) {
  return Kind == TIcmpSocketKind::Datagram ? "datagram" : "raw";
}

struct MyPing : ::testing::Test {
  ~MyPing() override { SetIcmpPlatform(nullptr); }
};

TEST_F(MyPing, LoopbackAnswersOverEitherKindOfSocket) {
  int Tried = 0;
  for (TIcmpSocketKind Kind : {TIcmpSocketKind::Datagram, TIcmpSocketKind::Raw}) {
    SCOPED_TRACE(KindName(Kind));
    if (!UseKind(Kind))
      continue;
    ++Tried;
    for (const char* Host : {"127.0.0.1", "localhost", "127.1"}) {
      SCOPED_TRACE(Host);
      EXPECT_GE(PingHost(Host, 2000), 0);
    }
    // Nothing is sent for a host that does not resolve.
    EXPECT_EQ(PingHost("", 2000), -1);
  }
  if (Tried == 0)
    GTEST_SKIP() << "no ICMP socket opens here (ping_group_range, and not root)";
}

TEST_F(MyPing, ConcurrentPingsEachGetTheirOwnReply) {
  SetIcmpPlatform(nullptr);
  try {
    LoadIcmp();
  } catch (const Exception&) {
    GTEST_SKIP() << "no ICMP socket opens here";
  }
  std::vector<std::future<std::int32_t>> Results;
  for (int I = 0; I < 8; ++I)
    Results.push_back(std::async(std::launch::async, [] { return PingHost("127.0.0.1", 2000); }));
  for (auto& R : Results)
    EXPECT_GE(R.get(), 0);
}

TEST_F(MyPing, NoSocketAtAllRaisesAndTheNextLoadTriesAgain) {
  SetIcmpPlatform(std::make_shared<TFakeIcmp>(RefuseBoth));
  try {
    LoadIcmp();
    FAIL() << "no error";
  } catch (const Exception& E) {
    const std::string Text = E.what();
    EXPECT_NE(Text.find("ICMP echo not available: neither an ICMP datagram socket nor a raw "
                        "socket can be opened"),
              std::string::npos)
        << Text;
    // The reason of the unprivileged kind, and how to allow it.
    EXPECT_NE(Text.find(std::strerror(EACCES)), std::string::npos) << Text;
    EXPECT_NE(Text.find("net.ipv4.ping_group_range"), std::string::npos) << Text;
  }
  EXPECT_EQ(IcmpSocketKind(), TIcmpSocketKind::None);
  // A ping made before any Start loads first, and so raises too rather than report silence.
  EXPECT_THROW(PingHost("127.0.0.1", 100), Exception);

  SetIcmpPlatform(std::make_shared<TFakeIcmp>(RefuseRaw));
  int Fd = SystemSocket(SOCK_DGRAM);
  if (Fd < 0) {
    EXPECT_THROW(LoadIcmp(), Exception);
  } else {
    ::close(Fd);
    EXPECT_NO_THROW(LoadIcmp());
    EXPECT_EQ(IcmpSocketKind(), TIcmpSocketKind::Datagram);
  }
}

TEST(MyPingResolve, NumericNamesAndFailures) {
  std::array<std::uint8_t, 4> Addr{9, 9, 9, 9};
  ASSERT_TRUE(ResolveHost("127.0.0.1", Addr));
  EXPECT_EQ(Addr, (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
  ASSERT_TRUE(ResolveHost("10.1", Addr));
  EXPECT_EQ(Addr, (std::array<std::uint8_t, 4>{10, 0, 0, 1}));
  // No name at all gives nothing to resolve; the address stays as it was.
  Addr = {9, 9, 9, 9};
  EXPECT_FALSE(ResolveHost("", Addr));
  EXPECT_EQ(Addr, (std::array<std::uint8_t, 4>{9, 9, 9, 9}));
}

// An IPv4 datagram holding an ICMP message, as a raw socket receives it.
std::vector<std::uint8_t> Packet(std::array<std::uint8_t, 4> Source, std::uint8_t Type,
                                 std::uint16_t Id, std::uint16_t Seq, int IHL = 5) {
  std::vector<std::uint8_t> P(static_cast<std::size_t>(IHL) * 4 + 8 + 32, 0);
  P[0] = static_cast<std::uint8_t>(0x40 | IHL);
  P[9] = IPPROTO_ICMP;
  std::memcpy(&P[12], Source.data(), 4);
  std::uint8_t* I = &P[static_cast<std::size_t>(IHL) * 4];
  I[0] = Type;
  I[4] = static_cast<std::uint8_t>(Id >> 8);
  I[5] = static_cast<std::uint8_t>(Id);
  I[6] = static_cast<std::uint8_t>(Seq >> 8);
  I[7] = static_cast<std::uint8_t>(Seq);
  return P;
}

TEST(MyPingReply, OnlyTheEchoReplyToThisRequestCounts) {
  const std::array<std::uint8_t, 4> Target{127, 0, 0, 1};
  const std::array<std::uint8_t, 4> Other{10, 0, 0, 7};
  struct TRow {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    bool Header;
    bool Want;
  };
  std::vector<std::uint8_t> NoHeader = Packet(Target, 0, 0x1234, 7);
  NoHeader.erase(NoHeader.begin(), NoHeader.begin() + 20);
  std::vector<std::uint8_t> Truncated = Packet(Target, 0, 0x1234, 7);
  Truncated.resize(26);
  std::vector<std::uint8_t> NotIcmp = Packet(Target, 0, 0x1234, 7);
  NotIcmp[9] = IPPROTO_UDP;
  const TRow Rows[] = {
      {"the reply", Packet(Target, 0, 0x1234, 7), true, true},
      {"with IP options", Packet(Target, 0, 0x1234, 7, 8), true, true},
      {"the own request on loopback", Packet(Target, 8, 0x1234, 7), true, false},
      {"another request's identifier", Packet(Target, 0, 0x1235, 7), true, false},
      {"another sequence", Packet(Target, 0, 0x1234, 8), true, false},
      {"from another host", Packet(Other, 0, 0x1234, 7), true, false},
      {"unreachable", Packet(Target, 3, 0x1234, 7), true, false},
      {"truncated", Truncated, true, false},
      {"not ICMP", NotIcmp, true, false},
      {"datagram socket's reply", NoHeader, false, true},
  };
  for (const TRow& R : Rows)
    EXPECT_EQ(IsEchoReply(R.Bytes, R.Header, Target, 0x1234, 7), R.Want) << R.Name;
}

bool WriteFile(const char* Path, const char* Text) {
  const int Fd = ::open(Path, O_WRONLY | O_CLOEXEC);
  if (Fd < 0)
    return false;
  const bool Ok = ::write(Fd, Text, std::strlen(Text)) == static_cast<ssize_t>(std::strlen(Text));
  ::close(Fd);
  return Ok;
}

// Runs Body on a thread of its own inside a fresh network namespace whose loopback is up; false
// when no namespace can be made here.
bool InNetworkNamespace(const std::function<void()>& Body) {
  bool Made = false;
  std::thread([&] {
    // Namespaces belong to the thread, so the rest of the test process keeps the machine's.
    if (::unshare(CLONE_NEWNET) != 0)
      return;
    const int Fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq Req{};
    std::strcpy(Req.ifr_name, "lo");
    if (Fd < 0 || ::ioctl(Fd, SIOCGIFFLAGS, &Req) != 0)
      return;
    Req.ifr_flags |= IFF_UP;
    const bool Up = ::ioctl(Fd, SIOCSIFFLAGS, &Req) == 0;
    ::close(Fd);
    if (!Up)
      return;
    Made = true;
    Body();
  }).join();
  return Made;
}

TEST_F(MyPing, SilentHostGivesNoReply) {
  std::int32_t Answered[2] = {-2, -2}, Silent[2] = {-2, -2};
  bool DatagramAllowed = false, RawOpens = false;
  const bool Made = InNetworkNamespace([&] {
    // The range is the namespace's own: allow every group here, so the datagram kind opens.
    DatagramAllowed = WriteFile("/proc/sys/net/ipv4/ping_group_range", "0 2147483647") &&
                      UseKind(TIcmpSocketKind::Datagram);
    if (DatagramAllowed)
      Answered[0] = PingHost("127.0.0.1", 2000);
    RawOpens = UseKind(TIcmpSocketKind::Raw);
    if (RawOpens)
      Answered[1] = PingHost("127.0.0.1", 2000);
    if (!WriteFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1"))
      return;
    if (DatagramAllowed && UseKind(TIcmpSocketKind::Datagram))
      Silent[0] = PingHost("127.0.0.1", 300);
    if (RawOpens && UseKind(TIcmpSocketKind::Raw))
      Silent[1] = PingHost("127.0.0.1", 300);
  });
  if (!Made || (!DatagramAllowed && !RawOpens))
    GTEST_SKIP() << "no network namespace with ICMP sockets can be made here";
  for (int K = 0; K < 2; ++K) {
    if (K == 0 ? !DatagramAllowed : !RawOpens)
      continue;
    SCOPED_TRACE(K == 0 ? "datagram" : "raw");
    EXPECT_GE(Answered[K], 0);
    EXPECT_EQ(Silent[K], -1);
  }
}

// ---------------------------------------------------------------------------------------------
// The thread

struct PingThread : MyPing {
  TFakeMessageLoop Loop;
  std::vector<std::intptr_t> Results;
  HWND Wnd = Loop.AllocateHWnd([this](TMessage& M) {
    if (M.Msg == WM_PINGRESULT) {
      EXPECT_EQ(M.LParam, 0);
      Results.push_back(static_cast<std::intptr_t>(M.WParam));
    }
  });
  std::shared_ptr<TPingNotifyGate> Gate = std::make_shared<TPingNotifyGate>(Loop);

  // Starts a thread for Host and returns once it has ended.
  void RunThread(const std::string& Host, HWND Notify) {
    auto T = std::make_unique<TPingThread>(Gate, Notify);
    T->Host = Host;
    std::promise<void> Done;
    T->OnTerminate = [&Done] { Done.set_value(); };
    TPingThread::Resume(std::move(T));
    Done.get_future().wait();
    Loop.runUntilIdle();
  }
};

TEST_F(PingThread, ResultReachesTheWindowFromTheWorker) {
  std::vector<std::string> Hosts;
  std::thread::id Worker;
  SetIcmpPlatform(std::make_shared<TFakeIcmp>(
      nullptr, [&](const std::string& Host, std::uint32_t Timeout) -> std::int32_t {
        EXPECT_EQ(Timeout, 2000u);
        Hosts.push_back(Host);
        Worker = std::this_thread::get_id();
        return Host == "answers" ? 0 : Host == "slow" ? 1234 : -1;
      }));
  RunThread("answers", Wnd);
  RunThread("slow", Wnd);
  RunThread("silent", Wnd);
  EXPECT_NE(Worker, std::this_thread::get_id());
  EXPECT_EQ(Hosts, (std::vector<std::string>{"answers", "slow", "silent"}));
  EXPECT_EQ(Results, (std::vector<std::intptr_t>{0, 1234, -1}));
}

TEST_F(PingThread, NothingIsPostedWithoutAWindowAClosedGateOrAfterAnError) {
  int Calls = 0;
  SetIcmpPlatform(std::make_shared<TFakeIcmp>(
      nullptr, [&](const std::string& Host, std::uint32_t) -> std::int32_t {
        ++Calls;
        if (Host == "boom")
          throw std::runtime_error("resolver broke");
        return 5;
      }));
  RunThread("x", 0);  // pings, tells no one
  RunThread("boom", Wnd);
  Gate->Close();
  RunThread("x", Wnd);
  EXPECT_EQ(Calls, 3);
  EXPECT_TRUE(Results.empty());
  EXPECT_EQ(Loop.PendingPosts(), 0u);
}

TEST_F(PingThread, KeepsTheFacilityItWasMadeWith) {
  const auto Answering = [](std::int32_t RoundTrip) {
    return std::make_shared<TFakeIcmp>(
        nullptr, [RoundTrip](const std::string&, std::uint32_t) { return RoundTrip; });
  };
  SetIcmpPlatform(Answering(7));
  auto T = std::make_unique<TPingThread>(Gate, Wnd);
  T->Host = "x";
  // The one it was made with has no other owner left when it runs.
  SetIcmpPlatform(Answering(9));
  std::promise<void> Done;
  T->OnTerminate = [&Done] { Done.set_value(); };
  TPingThread::Resume(std::move(T));
  Done.get_future().wait();
  Loop.runUntilIdle();
  EXPECT_EQ(Results, (std::vector<std::intptr_t>{7}));
}

TEST_F(PingThread, RealPingOfLoopback) {
  try {
    LoadIcmp();
  } catch (const Exception&) {
    GTEST_SKIP() << "no ICMP socket opens here";
  }
  RunThread("127.0.0.1", Wnd);
  ASSERT_EQ(Results.size(), 1u);
  EXPECT_GE(Results[0], 0);
}

}  // namespace
