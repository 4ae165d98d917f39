#include "platform/X11IdleTime.h"

#include "platform/SessionType.h"
#include "platform/X11Connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <limits>

struct TX11IdleTime::TImpl {
  std::string Name;
  std::unique_ptr<TX11Connection> X;
  bool HasExtension = false;

  // True when a connection with the extension is open.
  bool Connect() {
    // A lost server marks the connection lost instead of ending the program; the next call
    // connects afresh.
    if (X && X->Lost()) {
      X.reset();
      HasExtension = false;
    }
    if (IsWaylandSession())
      return false;
    if (X)
      return HasExtension;
    auto Opened = std::make_unique<TX11Connection>(Name);
    if (!Opened->Xlib())
      return false;
    X = std::move(Opened);
    int EventBase = 0, ErrorBase = 0;
    HasExtension = XScreenSaverQueryExtension(X->Xlib(), &EventBase, &ErrorBase) != 0;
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
  if (XScreenSaverQueryInfo(Impl->X->Xlib(), Impl->X->Root(), Info) != 0 && !Impl->X->Lost()) {
    constexpr unsigned long Max = std::numeric_limits<std::uint32_t>::max();
    Result = static_cast<std::uint32_t>(Info->idle > Max ? Max : Info->idle);
  }
  XFree(Info);
  return Result;
}
