#include "platform/X11Connection.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/X11LostServer.h"

TX11Connection::TX11Connection(const std::string& DisplayName) {
  const char* Name = DisplayName.empty() ? nullptr : DisplayName.c_str();
  if (!Name && !std::getenv("DISPLAY"))
    return;
  FDisplay = XOpenDisplay(Name);
  if (!FDisplay)
    return;
  SurviveLostServer(
      FDisplay, [](void* Self) { static_cast<TX11Connection*>(Self)->FLost = true; }, this);
  FXcb = XGetXCBConnection(FDisplay);
  FScreen = DefaultScreen(FDisplay);
  FRoot = static_cast<std::uint32_t>(RootWindow(FDisplay, FScreen));
}

std::uint32_t TX11Connection::InternAtom(const char* Name) const {
  if (!FXcb)
    return XCB_ATOM_NONE;
  const xcb_intern_atom_cookie_t Cookie =
      xcb_intern_atom(FXcb, 0, static_cast<std::uint16_t>(std::strlen(Name)), Name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> Reply(
      xcb_intern_atom_reply(FXcb, Cookie, nullptr), &std::free);
  return Reply ? Reply->atom : static_cast<std::uint32_t>(XCB_ATOM_NONE);
}

TX11Connection::~TX11Connection() {
  if (!FDisplay)
    return;
  XCloseDisplay(FDisplay);  // may itself find the server gone
  ForgetLostServer(FDisplay);
}
