#include <gtest/gtest.h>

#include "kit/FakeContext.h"
#include "platform/Exception.h"
#include "system/MyTimer.h"

namespace {

struct TimerFixture : ::testing::Test {
  TFakeContext Fake;
  TTimerEx Timer{Fake.Context};
  int Ticks = 0;
  TNotifyEvent Count = [this](TTimerEx& Sender) {
    EXPECT_EQ(&Sender, &Timer);
    ++Ticks;
  };
};

TEST_F(TimerFixture, NewTimerIsOffAndSilent) {
  EXPECT_FALSE(Timer.Enabled());
  EXPECT_EQ(Timer.Interval(), 1000u);
  EXPECT_EQ(Timer.Elapsed(), 0u);
  Timer.SetOnTimer(Count);
  Fake.Loop.advance(5000);
  EXPECT_EQ(Ticks, 0);
}

TEST_F(TimerFixture, OnWithoutIntervalOrHandlerCountsButNeverTicks) {
  Timer.SetInterval(0);
  Timer.SetOnTimer(Count);
  Timer.SetEnabled(true);
  Fake.Loop.advance(3000);
  EXPECT_EQ(Ticks, 0);
  EXPECT_TRUE(Timer.Enabled());
  EXPECT_EQ(Timer.Elapsed(), 3000u);

  TTimerEx NoHandler(Fake.Context);
  NoHandler.SetEnabled(true);
  Fake.Loop.advance(1500);
  EXPECT_EQ(NoHandler.Elapsed(), 1500u);
  EXPECT_FALSE(Fake.Loop.HasTimer(NoHandler.WindowHandle()));
}

TEST_F(TimerFixture, PeriodAndPhaseFollowTheSetters) {
  Timer.SetOnTimer(Count);
  Timer.SetEnabled(true);
  Fake.Loop.advance(600);
  Timer.SetEnabled(true);   // no effect: phase and Elapsed stay
  Timer.SetInterval(1000);  // same value: no restart
  Fake.Loop.advance(400);
  EXPECT_EQ(Ticks, 1);
  EXPECT_EQ(Timer.Elapsed(), 1000u);

  Fake.Loop.advance(300);
  Timer.SetInterval(500);  // restarts the period from now, Elapsed goes on
  Fake.Loop.advance(499);
  EXPECT_EQ(Ticks, 1);
  Fake.Loop.advance(1);
  EXPECT_EQ(Ticks, 2);
  EXPECT_EQ(Timer.Elapsed(), 1800u);

  Fake.Loop.advance(200);
  Timer.SetOnTimer(Count);  // the same handler again restarts the period
  Fake.Loop.advance(499);
  EXPECT_EQ(Ticks, 2);
  Fake.Loop.advance(1);
  EXPECT_EQ(Ticks, 3);

  Timer.SetEnabled(false);
  EXPECT_EQ(Timer.Elapsed(), 0u);
  Fake.Loop.advance(5000);
  EXPECT_EQ(Ticks, 3);
}

TEST_F(TimerFixture, ElapsedSpansTheTickCountWrap) {
  Fake.Loop.SetTickBase(0xFFFFFFFFull - 999);
  Timer.SetEnabled(true);
  Fake.Loop.advance(2500);
  EXPECT_EQ(Timer.Elapsed(), 2500u);
}

TEST_F(TimerFixture, RaisingHandlerIsReportedEachTimeAndTicksGoOn) {
  Timer.SetOnTimer([&](TTimerEx&) {
    ++Ticks;
    throw Exception("boom");
  });
  Timer.SetEnabled(true);
  Fake.Loop.advance(3000);
  EXPECT_EQ(Ticks, 3);
  EXPECT_EQ(Fake.Reporter.Reports, (std::vector<std::string>{"boom", "boom", "boom"}));
}

TEST_F(TimerFixture, TicksInsideItsOwnErrorBoxAreDroppedWhileOtherTimersGoOn) {
  TTimerEx Other(Fake.Context);
  int OtherTicks = 0;
  Other.SetOnTimer([&](TTimerEx&) { ++OtherTicks; });
  Other.SetInterval(100);
  Other.SetEnabled(true);
  int Depth = 0;
  int MaxDepth = 0;
  Timer.SetOnTimer([&](TTimerEx&) {
    ++Ticks;
    ++Depth;
    MaxDepth = std::max(MaxDepth, Depth);
    Fake.Loop.RunFor(5000);  // the error box stays open for five periods
    --Depth;
  });
  Timer.SetEnabled(true);
  Fake.Loop.advance(1000);
  EXPECT_EQ(Ticks, 1);
  EXPECT_EQ(MaxDepth, 1);
  EXPECT_GE(OtherTicks, 50);
  // The first tick after the box closes calls the handler again.
  Fake.Loop.advance(1000);
  EXPECT_EQ(Ticks, 2);
}

TEST_F(TimerFixture, AHandlerMayFreeItsOwnTimer) {
  auto Own = std::make_unique<TTimerEx>(Fake.Context);
  Own->SetOnTimer([&](TTimerEx&) { Own.reset(); });
  Own->SetEnabled(true);
  Fake.Loop.advance(1000);
  EXPECT_EQ(Own, nullptr);
}

TEST_F(TimerFixture, FailedStartLeavesTheTimerOffSoARetryTriesAgain) {
  Timer.SetOnTimer(Count);
  Fake.Loop.FailTimers(true);
  try {
    Timer.SetEnabled(true);
    FAIL() << "no error";
  } catch (const EOutOfResources& E) {
    EXPECT_STREQ(E.what(), "Not enough timers available");
  }
  EXPECT_FALSE(Timer.Enabled());
  EXPECT_EQ(Timer.Elapsed(), 0u);
  Fake.Loop.FailTimers(false);
  Timer.SetEnabled(true);
  Fake.Loop.advance(1000);
  EXPECT_EQ(Ticks, 1);
}

TEST_F(TimerFixture, NoTickAfterDestruction) {
  auto Other = std::make_unique<TTimerEx>(Fake.Context);
  int OtherTicks = 0;
  Other->SetOnTimer([&](TTimerEx&) { ++OtherTicks; });
  Other->SetEnabled(true);
  const HWND Wnd = Other->WindowHandle();
  Other.reset();
  Fake.Loop.advance(5000);
  EXPECT_EQ(OtherTicks, 0);
  EXPECT_FALSE(Fake.Loop.HasWindow(Wnd));
}

}  // namespace
