// The Window event with the system's window routines, against real windows on a private X server.
// Its timer runs on the fake loop; only the windows are real.

#include <gtest/gtest.h>

#include <string>

#include "engine/MyKvEventsDesktop.h"
#include "kit/FakeContext.h"
#include "kit/XvfbRig.h"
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

}  // namespace
