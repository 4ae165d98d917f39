#include "platform/X11LostServer.h"

#include <X11/Xlib.h>

#include <map>
#include <mutex>
#include <utility>

namespace {

using TOnLost = void (*)(void* Self);

// Never destroyed: connections held by other static objects close during exit.
std::mutex& OwnLock() {
  static auto* Lock = new std::mutex;
  return *Lock;
}
std::map<Display*, std::pair<TOnLost, void*>>& OwnDisplays() {
  static auto* Displays = new std::map<Display*, std::pair<TOnLost, void*>>;
  return *Displays;
}
XIOErrorHandler PreviousIOHandler = nullptr;

int OnIOError(Display* D) {
  {
    std::lock_guard<std::mutex> Hold(OwnLock());
    if (OwnDisplays().count(D) != 0)
      return 0;  // the connection's exit handler runs next, and the call returns
  }
  return PreviousIOHandler ? PreviousIOHandler(D) : 0;
}

void OnExit(Display* D, void*) {
  std::pair<TOnLost, void*> Owner{nullptr, nullptr};
  {
    std::lock_guard<std::mutex> Hold(OwnLock());
    auto It = OwnDisplays().find(D);
    if (It != OwnDisplays().end())
      Owner = It->second;
  }
  if (Owner.first)
    Owner.first(Owner.second);
}

}  // namespace

void SurviveLostServer(_XDisplay* Dpy, void (*OnLost)(void* Self), void* Self) {
  static std::once_flag Installed;
  std::call_once(Installed, [] { PreviousIOHandler = XSetIOErrorHandler(OnIOError); });
  {
    std::lock_guard<std::mutex> Hold(OwnLock());
    OwnDisplays()[Dpy] = {OnLost, Self};
  }
  XSetIOErrorExitHandler(Dpy, OnExit, nullptr);
}

void ForgetLostServer(_XDisplay* Dpy) {
  std::lock_guard<std::mutex> Hold(OwnLock());
  OwnDisplays().erase(Dpy);
}
