#include "platform/X11IdleTime.h"

#include "platform/SessionType.h"
#include "platform/X11LostServer.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdlib>
#include <limits>

struct TX11IdleTime::TImpl {
  std::string Name;
  Display* Dpy = nullptr;
  bool Broken = false;
  bool HasExtension = false;

  ~TImpl() { Disconnect(); }

  void Disconnect() {
    if (Dpy) {
      XCloseDisplay(Dpy);  // may itself find the server gone
      ForgetLostServer(Dpy);
    }
    Dpy = nullptr;
    Broken = false;
    HasExtension = false;
  }

  // True when a connection with the extension is open.
  bool Connect() {
    if (Dpy && Broken)
      Disconnect();
    if (IsWaylandSession())
      return false;
    if (Dpy)
      return HasExtension;
    const char* DisplayName = Name.empty() ? nullptr : Name.c_str();
    if (!DisplayName && !std::getenv("DISPLAY"))
      return false;
    Dpy = XOpenDisplay(DisplayName);
    if (!Dpy)
      return false;
    // A lost server marks the connection broken instead of ending the program; the next call
    // connects afresh.
    SurviveLostServer(
        Dpy, [](void* Self) { static_cast<TImpl*>(Self)->Broken = true; }, this);
    int EventBase = 0, ErrorBase = 0;
    HasExtension = XScreenSaverQueryExtension(Dpy, &EventBase, &ErrorBase) != 0;
    return HasExtension;
  }
};

TX11IdleTime::TX11IdleTime(std::string DisplayName) : Impl(std::make_unique<TImpl>()) {
  Impl->Name = std::move(DisplayName);
}

TX11IdleTime::~TX11IdleTime() = default;

bool TX11IdleTime::Available() {
  std::lock_guard<std::mutex> L(Lock);
  return Impl->Connect();
}

std::optional<std::uint32_t> TX11IdleTime::IdleMs() {
  std::lock_guard<std::mutex> L(Lock);
  if (!Impl->Connect())
    return std::nullopt;
  XScreenSaverInfo* Info = XScreenSaverAllocInfo();
  if (!Info)
    return std::nullopt;
  std::optional<std::uint32_t> Result;
  if (XScreenSaverQueryInfo(Impl->Dpy, DefaultRootWindow(Impl->Dpy), Info) != 0 && !Impl->Broken) {
    constexpr unsigned long Max = std::numeric_limits<std::uint32_t>::max();
    Result = static_cast<std::uint32_t>(Info->idle > Max ? Max : Info->idle);
  }
  XFree(Info);
  return Result;
}
