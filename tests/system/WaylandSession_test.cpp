// A Wayland session, faked: its variables set, with an Xvfb standing in for XWayland. The X
// server answers, but it holds only the X programs' windows, so whatever would look at the whole
// desktop through it fails instead of acting on part of it.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kit/TempEnv.h"
#include "kit/XvfbRig.h"
#include "platform/Exception.h"
#include "platform/SessionType.h"
#include "platform/X11IdleTime.h"
#include "system/MyModulesShell.h"
#include "system/MyScreenCapture.h"

namespace {

struct TSession {
  std::optional<std::string> WaylandDisplay;
  std::optional<std::string> SessionType;
  bool Wayland;
};

const TSession Sessions[] = {
    {std::nullopt, std::nullopt, false}, {std::nullopt, "x11", false},
    {std::string(), "tty", false},  // an empty compositor name names none
    {"wayland-0", std::nullopt, true},   {std::nullopt, "wayland", true},
    {"wayland-1", "wayland", true},      {"wayland-0", "x11", true},
};

std::string Name(const TSession& S) {
  return "WAYLAND_DISPLAY=" + S.WaylandDisplay.value_or("(unset)") +
         " XDG_SESSION_TYPE=" + S.SessionType.value_or("(unset)");
}

TEST(WaylandSession, TheDesktopRoutinesRefuseWhereOnlyPartIsSeen) {
  TXvfbRig Rig;
  for (const auto& S : Sessions) {
    SCOPED_TRACE(Name(S));
    TEnvScope Wayland("WAYLAND_DISPLAY", S.WaylandDisplay);
    TEnvScope Session("XDG_SESSION_TYPE", S.SessionType);
    EXPECT_EQ(IsWaylandSession(), S.Wayland);

    // The screenshot of the web interface.
    TBitmap Bitmap;
    EXPECT_EQ(CaptureDesktop(Bitmap), !S.Wayland);

    // Minimise all, before a message window.
    if (S.Wayland) {
      try {
        ShowDesktop();
        ADD_FAILURE() << "no exception";
      } catch (const Exception& E) {
        EXPECT_STREQ(E.what(),
                     "Cannot minimize the windows: in a Wayland session only X11 windows can be "
                     "reached.");
      }
    } else {
      EXPECT_NO_THROW(ShowDesktop());
    }

    // The idle time of User Inactive: the same test decides.
    TX11IdleTime Idle;
    EXPECT_EQ(Idle.Available(), !S.Wayland);
  }
}

}  // namespace
