// A Countdown on the program's real message loop and clock.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include "engine/MyKvEventsTimed.h"
#include "kit/RecordingReporter.h"
#include "platform/Clock.h"
#include "platform/QtMessageLoop.h"

namespace {

// Runs a one-second countdown on the system clock and Qt's event loop, and checks that it triggers
// a single time and no sooner than 1000 ms after the start. The change handler stamps each change
// with the time since Start, and the later checks read those stamps.
TEST(TimedEventsQt, OneSecondCountdownTriggersOnceAndNotEarly) {
  TRecordingReporter Reporter;
  TQtMessageLoop Loop(Reporter);
  TSystemClock Clock;
  TContext Platform{Loop, Clock, Reporter};
  TKvContext Ctx{Platform};
  TKvEventCountdown Countdown(Ctx);
  Countdown.SetConfigString("TIME=0:00:01;");

  QElapsedTimer Since;
  std::vector<qint64> Changes;
  Countdown.OnChange = [&](TKvEventObject&) { Changes.push_back(Since.elapsed()); };
  Since.start();
  Countdown.Start();
  EXPECT_EQ(Countdown.GetStatus(), "Time left: 0:00:01");
  QTRY_VERIFY_WITH_TIMEOUT(Countdown.Triggered, 5000);
  EXPECT_FALSE(Countdown.Active);
  EXPECT_EQ(Countdown.GetStatus(), "");
  ASSERT_EQ(Changes.size(), 1u);
  EXPECT_GE(Changes[0], 1000);
  // Keeps the loop turning for another 50 ms, so that a second change arriving late would still
  // land in the list and fail the count below.
  QTest::qWait(50);
  EXPECT_EQ(Changes.size(), 1u);
  EXPECT_TRUE(Reporter.Reports.empty());
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs the program outside the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
