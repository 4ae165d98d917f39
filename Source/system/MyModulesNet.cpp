#include "system/MyModulesNet.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>

#include "platform/UniqueFd.h"
#include "system/MyModulesText.h"

// ---------------------------------------------------------------------------------------------
// Addresses

std::optional<std::string> CanonicalIPv4(std::string_view S) {
  if (S.size() < 7 || S.size() > 15)
    return std::nullopt;
  TStringsArray Parts = SplitText(S, ".");
  if (Parts.size() != 4)
    return std::nullopt;
  std::string Result;
  for (const std::string& Part : Parts) {
    std::int32_t Value = ReadWholeNumber(Part).value_or(-1);
    if (Value < 0 || Value > 255)
      return std::nullopt;
    if (!Result.empty())
      Result += '.';
    Result += std::to_string(Value);
  }
  return Result;
}

bool IsIPAddressInvalid(std::string_view S) {
  return !CanonicalIPv4(S).has_value();
}

namespace {

struct TAddrInfoDeleter {
  void operator()(addrinfo* A) const { freeaddrinfo(A); }
};
using TAddrInfo = std::unique_ptr<addrinfo, TAddrInfoDeleter>;

// IPv4 stream addresses of Name: one entry per address, not one per socket type.
TAddrInfo ResolveIPv4(const std::string& Name) {
  addrinfo Hints{};
  Hints.ai_family = AF_INET;
  Hints.ai_socktype = SOCK_STREAM;
  addrinfo* Found = nullptr;
  if (Name.empty() || Name.find('\0') != std::string::npos ||
      getaddrinfo(Name.c_str(), nullptr, &Hints, &Found) != 0)
    return nullptr;
  return TAddrInfo(Found);
}

}  // namespace

std::vector<std::string> ResolveHostAddresses(const std::string& HostName) {
  std::vector<std::string> Result;
  TAddrInfo Found = ResolveIPv4(HostName);
  for (addrinfo* A = Found.get(); A; A = A->ai_next) {
    if (A->ai_family != AF_INET || !A->ai_addr)
      continue;
    char Text[INET_ADDRSTRLEN] = {};
    const auto* In = reinterpret_cast<const sockaddr_in*>(A->ai_addr);
    if (inet_ntop(AF_INET, &In->sin_addr, Text, sizeof Text))
      Result.emplace_back(Text);
  }
  return Result;
}

void GetLocalIPAddresses(std::vector<std::string>& List, const TAddressResolver& Resolver) {
  List.clear();
  List.emplace_back("0.0.0.0");
  List.emplace_back("127.0.0.1");
  // A host name may fill 64 bytes, leaving no room for the terminator in a smaller buffer.
  char Name[256] = {};
  if (gethostname(Name, sizeof Name - 1) != 0)
    return;
  for (std::string& Address : Resolver(Name))
    List.push_back(std::move(Address));
}

// ---------------------------------------------------------------------------------------------
// Port test

bool IsTcpPortInUse(std::string_view Host, std::uint16_t Port, int TimeoutMs) {
  sockaddr_in Target{};
  Target.sin_family = AF_INET;
  Target.sin_port = htons(Port);
  if (auto Canonical = CanonicalIPv4(Host)) {
    if (inet_pton(AF_INET, Canonical->c_str(), &Target.sin_addr) != 1)
      return false;
  } else {
    TAddrInfo Found = ResolveIPv4(std::string(Host));
    if (!Found || !Found->ai_addr)
      return false;
    Target.sin_addr = reinterpret_cast<const sockaddr_in*>(Found->ai_addr)->sin_addr;
  }

  const TUniqueFd Socket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!Socket)
    return false;
  const int Fd = Socket.Get();
  bool Connected = false;
  if (connect(Fd, reinterpret_cast<const sockaddr*>(&Target), sizeof Target) == 0) {
    Connected = true;
  } else if (errno == EINPROGRESS) {
    auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
      auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      Deadline - std::chrono::steady_clock::now())
                      .count();
      pollfd P{Fd, POLLOUT, 0};
      int R = poll(&P, 1, Left > 0 ? static_cast<int>(Left) : 0);
      if (R < 0 && errno == EINTR)
        continue;
      if (R == 1) {
        int Error = 0;
        socklen_t Len = sizeof Error;
        Connected = getsockopt(Fd, SOL_SOCKET, SO_ERROR, &Error, &Len) == 0 && Error == 0;
      }
      break;
    }
  }
  return Connected;
}

// ---------------------------------------------------------------------------------------------
// MD5 text

std::string MD5Hex(std::string_view S) {
  QByteArray Digest =
      QCryptographicHash::hash(QByteArrayView(S.data(), static_cast<qsizetype>(S.size())),
                               QCryptographicHash::Md5)
          .toHex()
          .toUpper();
  return std::string(Digest.constData(), static_cast<std::size_t>(Digest.size()));
}

bool ConstantTimeEquals(std::string_view A, std::string_view B) {
  if (A.size() != B.size())
    return false;
  volatile unsigned char Diff = 0;
  for (std::size_t I = 0; I < A.size(); ++I)
    Diff = Diff | static_cast<unsigned char>(A[I] ^ B[I]);
  return Diff == 0;
}
