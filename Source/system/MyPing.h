#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "platform/MessageLoop.h"

// One ICMP echo request to an IPv4 host, sent over an unprivileged ICMP datagram socket when the
// system allows one (net.ipv4.ping_group_range), else over a raw socket. The host text only ever
// reaches the name resolver.

enum class TIcmpSocketKind : std::uint8_t { None, Datagram, Raw };

// Finds the kind of ICMP socket that opens here and remembers it; at once when one was found
// before. Raises Exception when neither kind opens; the next call tries again. Call it on the
// GUI thread before the first ping thread.
void LoadIcmp();
// The kind LoadIcmp found; None until then.
TIcmpSocketKind IcmpSocketKind();

// The first IPv4 address of Host (a name or a dotted address), network order. False when it
// does not resolve: Addr is then left alone, or zeroed when the resolver failed with an error.
bool ResolveHost(const std::string& Host, std::array<std::uint8_t, 4>& Addr);
// The round trip in whole milliseconds of one echo request with 32 blanks, or -1 when the host
// does not resolve, nothing can be sent, or no echo reply comes within TimeoutMS. Loads the
// socket kind first when LoadIcmp has not run (and so may raise). Safe on any thread.
std::int32_t PingHost(const std::string& Host, std::uint32_t TimeoutMS);

// Whether Packet (a raw socket's datagram when WithIPHeader, else an ICMP datagram socket's) is
// the echo reply from From to the request with this identifier and sequence number.
bool IsEchoReply(std::span<const std::uint8_t> Packet, bool WithIPHeader,
                 const std::array<std::uint8_t, 4>& From, std::uint16_t Id, std::uint16_t Seq);

// The ICMP facility the routines above use: how a socket opens and what a ping thread calls
// for one echo. Tests install their own.
class IIcmpPlatform {
 public:
  virtual ~IIcmpPlatform() = default;
  // An ICMP socket of Type (SOCK_DGRAM or SOCK_RAW): a descriptor, or -1 with errno set.
  virtual int OpenSocket(int Type) = 0;
  // One echo as PingHost does it.
  virtual std::int32_t Ping(const std::string& Host, std::uint32_t TimeoutMS) = 0;
};

// The system's sockets; Ping is PingHost over this object's OpenSocket.
class TSystemIcmp : public IIcmpPlatform {
 public:
  int OpenSocket(int Type) override;
  std::int32_t Ping(const std::string& Host, std::uint32_t TimeoutMS) override;
};

IIcmpPlatform& IcmpPlatform();
// Installs Platform (nullptr: a new TSystemIcmp) and returns the one it replaces; the kind of
// socket found is forgotten. Threads made from now on use it, running ones keep theirs.
std::shared_ptr<IIcmpPlatform> SetIcmpPlatform(std::shared_ptr<IIcmpPlatform> Platform);

// Where ping threads post their results. Owned jointly by the receiver and its threads; the
// receiver closes it before its window or the loop goes away, and posts after that are dropped,
// so a thread never touches a loop or window that has ended.
class TPingNotifyGate {
 public:
  explicit TPingNotifyGate(IMessageLoop& Loop) : Loop(&Loop) {}
  bool Post(HWND Wnd, std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam);
  void Close();

 private:
  std::mutex Lock;
  IMessageLoop* Loop;
};

// One ping on a thread of its own, reported to a window with WM_PINGRESULT: wParam the round
// trip in ms, or -1 (as a signed value) when there was no reply; lParam 0.
class TPingThread {
 public:
  // Made suspended: set Host, then Resume.
  TPingThread(std::shared_ptr<TPingNotifyGate> Gate, HWND NotifyWindow);
  virtual ~TPingThread() = default;

  // A reply was received.
  bool Success = false;
  // Milliseconds; -1 when there was no reply.
  std::int32_t RoundTrip = -1;
  std::string Host;
  // 0: report to no window.
  HWND NotifyWindow = 0;
  // Called on the thread as its last act, after Execute and whether or not it raised.
  std::function<void()> OnTerminate;

  // Runs the thread, which owns itself from now on and frees itself when done.
  static void Resume(std::unique_ptr<TPingThread> Thread);

 protected:
  virtual void Execute();

 private:
  std::shared_ptr<TPingNotifyGate> Gate;
  // The facility in place when the thread was made, kept for the thread's life.
  std::shared_ptr<IIcmpPlatform> Icmp;
};
