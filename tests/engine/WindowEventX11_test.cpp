// The Window event with the system's window routines, against real windows on a private X server.
// Its timer runs on the fake loop; only the windows are real.

#include <gtest/gtest.h>

#include <string>

#include "engine/MyKvEventsDesktop.h"
#include "kit/FakeContext.h"
#include "kit/TempEnv.h"
#include "kit/XvfbRig.h"
#include "platform/Exception.h"
#include "system/MyModulesWindows.h"

// Xlib last: its macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>

namespace {

TEST(WindowEventX11, FollowsARealWindowOpeningAndClosing) {
  TXvfbRig Rig;
  ResetWindowConnection();
  Display* Dpy = XOpenDisplay(Rig.Display().c_str());
  ASSERT_NE(Dpy, nullptr);

  TFakeContext F;
  TKvContext Ctx{F.Context};
  int Changes = 0;
  auto Make = [&](const std::string& Settings) {
    auto E = std::make_unique<TKvEventWindow>(Ctx);
    E->SetConfigString(Settings);
    E->OnChange = [&](TKvEventObject&) { ++Changes; };
    E->Start();
    return E;
  };
  auto Exact = Make("TITLE=Korvane probe - Report 7;INTERVAL=1;OPENS=True;");
  auto Masked = Make("TITLE=*PROBE - report ?;INTERVAL=1;OPENS=True;");
  auto Closes = Make("TITLE=Korvane probe - Report 7;INTERVAL=1;OPENS=False;");
  F.Loop.advance(1000);
  EXPECT_FALSE(Exact->Triggered);
  EXPECT_FALSE(Masked->Triggered);
  EXPECT_TRUE(Closes->Triggered);

  const Window W = XCreateSimpleWindow(Dpy, DefaultRootWindow(Dpy), 10, 10, 200, 100, 0, 0, 0);
  XStoreName(Dpy, W, "Korvane probe - Report 7");
  XMapWindow(Dpy, W);
  XSync(Dpy, False);
  F.Loop.advance(1000);
  EXPECT_TRUE(Exact->Triggered);
  EXPECT_TRUE(Masked->Triggered);
  EXPECT_FALSE(Closes->Triggered);

  XDestroyWindow(Dpy, W);
  XSync(Dpy, False);
  F.Loop.advance(1000);
  EXPECT_FALSE(Exact->Triggered);
  EXPECT_FALSE(Masked->Triggered);
  EXPECT_TRUE(Closes->Triggered);
  EXPECT_EQ(Changes, 7);
  EXPECT_TRUE(F.Reporter.Reports.empty());

  XCloseDisplay(Dpy);
  ResetWindowConnection();
}

// A Wayland session with an Xvfb standing in for XWayland: an X window is there, but the
// native ones are not seen, so "closes" would fire at the first check. Start refuses instead.
TEST(WindowEventX11, RefusesToStartInAWaylandSession) {
  TXvfbRig Rig;
  ResetWindowConnection();
  Display* Dpy = XOpenDisplay(Rig.Display().c_str());
  ASSERT_NE(Dpy, nullptr);
  const Window W = XCreateSimpleWindow(Dpy, DefaultRootWindow(Dpy), 10, 10, 200, 100, 0, 0, 0);
  XStoreName(Dpy, W, "Only an X client");
  XMapWindow(Dpy, W);
  XSync(Dpy, False);

  TFakeContext F;
  TKvContext Ctx{F.Context};
  {
    TEnvScope Wayland("WAYLAND_DISPLAY", "wayland-0");
    TEnvScope Session("XDG_SESSION_TYPE", "wayland");
    for (const char* Settings : {"TITLE=Native editor;INTERVAL=1;OPENS=False;",
                                 "TITLE=Only an X client;INTERVAL=1;OPENS=True;"}) {
      SCOPED_TRACE(Settings);
      TKvEventWindow E(Ctx);
      E.SetConfigString(Settings);
      int Changes = 0;
      E.OnChange = [&](TKvEventObject&) { ++Changes; };
      try {
        E.Start();
        ADD_FAILURE() << "Start did not raise";
      } catch (const Exception& Error) {
        EXPECT_STREQ(Error.what(),
                     "Window list not available: in a Wayland session only X11 windows can be "
                     "seen");
      }
      EXPECT_FALSE(E.Active);
      EXPECT_FALSE(E.Timer.Enabled());
      F.Loop.advance(3000);
      EXPECT_FALSE(E.Triggered);
      EXPECT_EQ(Changes, 0);
    }
  }
  // Outside the Wayland session the same event starts and sees the window.
  TKvEventWindow E(Ctx);
  E.SetConfigString("TITLE=Only an X client;INTERVAL=1;OPENS=True;");
  E.Start();
  F.Loop.advance(1000);
  EXPECT_TRUE(E.Triggered);
  EXPECT_TRUE(F.Reporter.Reports.empty());

  XCloseDisplay(Dpy);
  ResetWindowConnection();
}

}  // namespace
