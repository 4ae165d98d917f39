#include "system/MyPing.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ErrorText.h"
#include "platform/Exception.h"
#include "platform/ProcessWide.h"
#include "platform/UniqueFd.h"
#include "system/MyWindowMessages.h"

namespace {

constexpr const char* SIcmpNotAvailable =
    "ICMP echo not available: neither an ICMP datagram socket nor a raw socket can be opened "
    "(%s). Allow ping sockets for this user's group with the sysctl "
    "net.ipv4.ping_group_range.";

constexpr std::uint8_t IcmpEchoReply = 0;
constexpr std::uint8_t IcmpEchoRequest = 8;
constexpr std::size_t PayloadSize = 32;
constexpr std::uint32_t PingTimeoutMs = 2000;

using TIcmp = TProcessWide<IIcmpPlatform, TSystemIcmp>;

std::atomic<TIcmpSocketKind> Kind{TIcmpSocketKind::None};
std::atomic<std::uint32_t> RequestCounter{0};

std::uint16_t Checksum(const std::uint8_t* Data, std::size_t Size) {
  std::uint32_t Sum = 0;
  for (std::size_t I = 0; I + 1 < Size; I += 2) {
    Sum += static_cast<std::uint32_t>(Data[I] << 8 | Data[I + 1]);
  }
  if (Size % 2 != 0) {
    Sum += static_cast<std::uint32_t>(Data[Size - 1] << 8);
  }
  while (Sum >> 16) {
    Sum = (Sum & 0xFFFF) + (Sum >> 16);
  }
  return static_cast<std::uint16_t>(~Sum);
}

std::uint16_t Read16(const std::uint8_t* P) {
  return static_cast<std::uint16_t>(P[0] << 8 | P[1]);
}

void LoadWith(IIcmpPlatform& Icmp) {
  if (Kind.load() != TIcmpSocketKind::None) {
    return;
  }
  if (TUniqueFd(Icmp.OpenSocket(SOCK_DGRAM))) {
    Kind = TIcmpSocketKind::Datagram;
    return;
  }
  // Why the unprivileged kind failed is what the user can act on.
  const std::string Reason = SystemErrorText(errno);
  if (TUniqueFd(Icmp.OpenSocket(SOCK_RAW))) {
    Kind = TIcmpSocketKind::Raw;
    return;
  }
  std::string Text = SIcmpNotAvailable;
  Text.replace(Text.find("%s"), 2, Reason);
  throw Exception(Text);
}

std::int32_t PingWith(IIcmpPlatform& Icmp, const std::string& Host, std::uint32_t TimeoutMS);

}  // namespace

void LoadIcmp() {
  LoadWith(*TIcmp::Share());
}

TIcmpSocketKind IcmpSocketKind() {
  return Kind.load();
}

bool ResolveHost(const std::string& Host, std::array<std::uint8_t, 4>& Addr) {
  addrinfo Hints{};
  Hints.ai_family = AF_INET;
  addrinfo* Found = nullptr;
  const int Rc = ::getaddrinfo(Host.c_str(), nullptr, &Hints, &Found);
  if (Rc != 0) {
    // A name that simply has no address leaves Addr alone; a failing lookup clears it.
    if (Rc != EAI_NONAME && Rc != EAI_NODATA && Rc != EAI_ADDRFAMILY) {
      Addr.fill(0);
    }
    return false;
  }
  bool Ok = false;
  for (const addrinfo* A = Found; A; A = A->ai_next) {
    if (A->ai_family == AF_INET && A->ai_addr) {
      const auto* In = reinterpret_cast<const sockaddr_in*>(A->ai_addr);
      std::memcpy(Addr.data(), &In->sin_addr, 4);
      Ok = true;
      break;
    }
  }
  ::freeaddrinfo(Found);
  return Ok;
}

bool IsEchoReply(std::span<const std::uint8_t> Packet, bool WithIPHeader,
                 const std::array<std::uint8_t, 4>& From, std::uint16_t Id, std::uint16_t Seq) {
  std::size_t Offset = 0;
  if (WithIPHeader) {
    if (Packet.size() < 20 || (Packet[0] >> 4) != 4) {
      return false;
    }
    Offset = static_cast<std::size_t>(Packet[0] & 0x0F) * 4;
    if (Offset < 20 || Packet[9] != IPPROTO_ICMP || std::memcmp(&Packet[12], From.data(), 4)) {
      return false;
    }
  }
  if (Packet.size() < Offset + 8) {
    return false;
  }
  const std::uint8_t* Icmp = Packet.data() + Offset;
  // The own request, which loopback hands a raw socket too, and other threads' replies fall here.
  return Icmp[0] == IcmpEchoReply && Icmp[1] == 0 && Read16(Icmp + 4) == Id &&
         Read16(Icmp + 6) == Seq;
}

std::int32_t PingHost(const std::string& Host, std::uint32_t TimeoutMS) {
  return PingWith(*TIcmp::Share(), Host, TimeoutMS);
}

namespace {

std::int32_t PingWith(IIcmpPlatform& Icmp, const std::string& Host, std::uint32_t TimeoutMS) {
  if (Kind.load() == TIcmpSocketKind::None) {
    LoadWith(Icmp);
  }
  const bool Raw = Kind.load() == TIcmpSocketKind::Raw;

  std::array<std::uint8_t, 4> Target{};
  if (!ResolveHost(Host, Target)) {
    return -1;
  }
  const TUniqueFd Sock(Icmp.OpenSocket(Raw ? SOCK_RAW : SOCK_DGRAM));
  if (!Sock) {
    return -1;
  }

  const std::uint32_t Count = RequestCounter.fetch_add(1);
  // A datagram socket's identifier is the kernel's; a raw socket shares all ICMP traffic of the
  // machine, so its identifier tells this call's replies from other threads' and programs'.
  std::uint16_t Id =
      static_cast<std::uint16_t>(static_cast<std::uint32_t>(::getpid()) * 31u + Count);
  const auto Seq = static_cast<std::uint16_t>(Count);
  std::uint8_t Request[8 + PayloadSize] = {};
  Request[0] = IcmpEchoRequest;
  Request[4] = static_cast<std::uint8_t>(Id >> 8);
  Request[5] = static_cast<std::uint8_t>(Id);
  Request[6] = static_cast<std::uint8_t>(Seq >> 8);
  Request[7] = static_cast<std::uint8_t>(Seq);
  std::memset(Request + 8, ' ', PayloadSize);
  const std::uint16_t Sum = Checksum(Request, sizeof Request);
  Request[2] = static_cast<std::uint8_t>(Sum >> 8);
  Request[3] = static_cast<std::uint8_t>(Sum);

  sockaddr_in To{};
  To.sin_family = AF_INET;
  std::memcpy(&To.sin_addr, Target.data(), 4);
  const auto Sent = std::chrono::steady_clock::now();
  if (::sendto(Sock.Get(), Request, sizeof Request, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&To),
               sizeof To) != static_cast<ssize_t>(sizeof Request)) {
    return -1;
  }
  if (!Raw) {
    // The kernel put the socket's own identifier into the request.
    sockaddr_in Local{};
    socklen_t Len = sizeof Local;
    if (::getsockname(Sock.Get(), reinterpret_cast<sockaddr*>(&Local), &Len) != 0) {
      return -1;
    }
    Id = ntohs(Local.sin_port);
  }

  const auto Deadline = Sent + std::chrono::milliseconds(TimeoutMS);
  std::vector<std::uint8_t> Buffer(4096);
  for (;;) {
    const auto Now = std::chrono::steady_clock::now();
    if (Now >= Deadline) {
      return -1;
    }
    const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - Now).count();
    pollfd P{Sock.Get(), POLLIN, 0};
    const int Ready = ::poll(&P, 1, static_cast<int>(Left));
    if (Ready < 0 && errno == EINTR) {
      continue;
    }
    if (Ready <= 0) {
      return -1;
    }
    sockaddr_in From{};
    socklen_t FromLen = sizeof From;
    const ssize_t N = ::recvfrom(Sock.Get(), Buffer.data(), Buffer.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&From), &FromLen);
    if (N < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
        continue;
      }
      // An ICMP error for the request (unreachable and the like): no reply.
      return -1;
    }
    if (!Raw && std::memcmp(&From.sin_addr, Target.data(), 4) != 0) {
      continue;
    }
    if (IsEchoReply(std::span(Buffer.data(), static_cast<std::size_t>(N)), Raw, Target, Id, Seq)) {
      const auto Ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - Sent)
                          .count();
      return static_cast<std::int32_t>(Ms);
    }
  }
}

}  // namespace

bool TPingNotifyGate::Post(HWND Wnd, std::uint32_t Msg, std::uintptr_t WParam,
                           std::intptr_t LParam) {
  std::lock_guard<std::mutex> Hold(Lock);
  return Loop && Loop->PostMessage(Wnd, Msg, WParam, LParam);
}

void TPingNotifyGate::Close() {
  std::lock_guard<std::mutex> Hold(Lock);
  Loop = nullptr;
}

TPingThread::TPingThread(std::shared_ptr<TPingNotifyGate> AGate, HWND ANotifyWindow)
    : NotifyWindow(ANotifyWindow), Gate(std::move(AGate)), Icmp(TIcmp::Share()) {}

void TPingThread::Resume(std::unique_ptr<TPingThread> Thread) {
  std::thread([Self = std::move(Thread)]() mutable {
    // Nothing may escape a thread: an error ends it without a post.
    try {
      Self->Execute();
    } catch (...) {
    }
    if (Self->OnTerminate) {
      try {
        Self->OnTerminate();
      } catch (...) {
      }
    }
  }).detach();
}

void TPingThread::Execute() {
  RoundTrip = Icmp->Ping(Host, PingTimeoutMs);
  Success = RoundTrip >= 0;
  if (NotifyWindow != 0 && Gate) {
    Gate->Post(NotifyWindow, WM_PINGRESULT,
               static_cast<std::uintptr_t>(static_cast<std::intptr_t>(RoundTrip)), 0);
  }
}

int TSystemIcmp::OpenSocket(int Type) {
  return ::socket(AF_INET, Type | SOCK_CLOEXEC, IPPROTO_ICMP);
}

std::int32_t TSystemIcmp::Ping(const std::string& Host, std::uint32_t TimeoutMS) {
  return PingWith(*this, Host, TimeoutMS);
}

IIcmpPlatform& IcmpPlatform() {
  return TIcmp::Get();
}

std::shared_ptr<IIcmpPlatform> SetIcmpPlatform(std::shared_ptr<IIcmpPlatform> Platform) {
  auto Previous = TIcmp::Install(std::move(Platform));
  Kind = TIcmpSocketKind::None;
  return Previous;
}
