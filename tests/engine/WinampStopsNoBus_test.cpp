// Winamp Stops in a process without a session bus: a process of its own, since the bus
// connection is made once per process.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "engine/MyKvEventsLoad.h"
#include "kit/FakeContext.h"

namespace {

TEST(WinampStopsNoBus, StartFailsInsteadOfReadingStoppedForGood) {
  ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kv-no-bus", 1), 0);
  TFakeContext F;
  TKvContext Ctx{F.Context};
  TKvEventWinampStops E(Ctx);
  try {
    E.Start();
    FAIL() << "Start went through";
  } catch (const std::exception& Error) {
    EXPECT_STREQ(Error.what(), "Media player state not available: no D-Bus session bus");
  }
  EXPECT_FALSE(E.Active);
  EXPECT_FALSE(E.Timer.Enabled());
  F.Loop.advance(60000);
  EXPECT_FALSE(E.Triggered);
}

}  // namespace
