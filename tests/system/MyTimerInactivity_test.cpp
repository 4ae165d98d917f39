// The idle meter: its reading rules on a fake idle source and a fake clock, and the X server's
// screen-saver extension as the real source.

#include "system/MyTimerInactivity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "kit/FakeIdleTime.h"
#include "kit/FakeMessageLoop.h"
#include "kit/TempEnv.h"
#include "kit/XvfbRig.h"
#include "platform/X11IdleTime.h"

// Xlib last: its macros must not meet the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

constexpr std::uint32_t Second = 1000;
constexpr std::uint32_t Hour = 3600 * Second;

struct Meter : ::testing::Test {
  TFakeMessageLoop Clock;
  TFakeIdleScope Idle{Clock};
  TFakeIdleTime& Source = *Idle.Source;
};

TEST_F(Meter, CountsFromTheLaterOfLastInputAndCreation) {
  struct TRow {
    const char* Name;
    std::uint64_t TickBase;    // the tick count at the start of the row
    std::uint32_t IdleBefore;  // how long the user has been away when the meter is made
    std::uint32_t Wait;        // time from creation to the reading
    std::int64_t InputAt;      // input this long after creation, or -1 for none
    std::uint32_t Expected;
  };
  const TRow Rows[] = {
      {"an hour away reads 0 at once", 5000000, Hour, 0, -1, 0},
      {"and 5 five seconds later", 5000000, Hour, 5 * Second, -1, 5},
      {"input after creation restarts the count", 5000000, Hour, 10 * Second, 8 * Second, 2},
      {"input 999 ms ago", 5000000, 0, 5 * Second + 999, 5 * Second, 0},
      {"input 1000 ms ago", 5000000, 0, 6 * Second, 5 * Second, 1},
      {"a tick count of 0 at creation", 0, Hour, 3 * Second, -1, 3},
      {"the tick count wraps after creation", 0xFFFFFFFFull - 1500, Hour, 7 * Second, -1, 7},
      {"the tick count wraps between creation and input", 0xFFFFFFFFull - 1500, 0, 9 * Second,
       2 * Second, 7},
      {"the meter is made just after a wrap, input before it", 0x100000000ull + 200, 2 * Second,
       4 * Second, -1, 4},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    Clock.SetTickBase(Row.TickBase - Clock.ElapsedMs());
    Source.IdleFor(Row.IdleBefore);
    TTimerInactivity M(Clock);
    EXPECT_EQ(M.StartTick, static_cast<std::uint32_t>(Row.TickBase));
    if (Row.InputAt >= 0) {
      Clock.Sleep(static_cast<std::uint32_t>(Row.InputAt));
      Source.Input();
      Clock.Sleep(Row.Wait - static_cast<std::uint32_t>(Row.InputAt));
    } else {
      Clock.Sleep(Row.Wait);
    }
    EXPECT_EQ(M.GetIdleSeconds(), Row.Expected);
  }
}

TEST_F(Meter, AFailedReadingCountsAsActive) {
  Source.IdleFor(Hour);
  TTimerInactivity M(Clock);
  Clock.Sleep(30 * Second);
  Source.FailReads = true;
  EXPECT_EQ(M.GetIdleSeconds(), 0u);
  Source.FailReads = false;
  EXPECT_EQ(M.GetIdleSeconds(), 30u);
  Source.IsAvailable = false;
  EXPECT_EQ(M.GetIdleSeconds(), 0u);
  EXPECT_FALSE(UserInactivityAvailable());
  // One reading, one question to the source.
  const int Before = Source.Reads;
  M.GetIdleSeconds();
  EXPECT_EQ(Source.Reads, Before + 1);
}

// The X server's own idle counter.

void ResetIdle(const std::string& DisplayName) {
  Display* D = XOpenDisplay(DisplayName.c_str());
  ASSERT_NE(D, nullptr);
  XForceScreenSaver(D, ScreenSaverReset);
  XSync(D, False);
  XCloseDisplay(D);
}

TEST(X11IdleTime, ReadsTheServersIdleTimeOnOneConnection) {
  TXvfbRig Rig;
  TEnvScope Session("XDG_SESSION_TYPE", "x11");
  TX11IdleTime Source;
  ASSERT_TRUE(Source.Available());
  ResetIdle(Rig.Display());
  const auto First = Source.IdleMs();
  ASSERT_TRUE(First.has_value());
  EXPECT_LT(*First, 1000u);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const auto Later = Source.IdleMs();
  ASSERT_TRUE(Later.has_value());
  EXPECT_GE(*Later, *First + 300);
  EXPECT_LT(*Later, *First + 10000);
  // Input (here the screen saver's reset, which counts as activity) starts the count afresh.
  ResetIdle(Rig.Display());
  const auto AfterInput = Source.IdleMs();
  ASSERT_TRUE(AfterInput.has_value());
  EXPECT_LT(*AfterInput, *Later);
}

TEST(X11IdleTime, AbsentWithoutADisplayOrUnderWayland) {
  {
    TEnvScope Display("DISPLAY", nullptr);
    TEnvScope Session("XDG_SESSION_TYPE", nullptr);
    TX11IdleTime Source;
    EXPECT_FALSE(Source.Available());
    EXPECT_FALSE(Source.IdleMs().has_value());
  }
  {
    TEnvScope Session("XDG_SESSION_TYPE", nullptr);
    TX11IdleTime Source(":9987");
    EXPECT_FALSE(Source.Available());
  }
  TXvfbRig Rig;
  TEnvScope Session("XDG_SESSION_TYPE", "wayland");
  TX11IdleTime Source;
  EXPECT_FALSE(Source.Available());
  EXPECT_FALSE(Source.IdleMs().has_value());
}

TEST(X11IdleTime, ALostServerDoesNotEndTheProgram) {
  TEnvScope Session("XDG_SESSION_TYPE", nullptr);
  TX11IdleTime Source;
  {
    TXvfbRig Rig;
    ASSERT_TRUE(Source.IdleMs().has_value());
  }
  EXPECT_FALSE(Source.IdleMs().has_value());
  EXPECT_FALSE(Source.IdleMs().has_value());
  // A server again: the source connects afresh.
  TXvfbRig Again;
  EXPECT_TRUE(Source.IdleMs().has_value());
}

}  // namespace
