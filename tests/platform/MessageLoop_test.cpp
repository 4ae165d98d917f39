/*
 * Checks the contract of a message loop on two implementations: windows are procedures behind
 * handles, and posts and timer ticks reach them in turn. The fake loop runs on a clock that moves
 * only when a test moves it, so its tests can state exact milliseconds. The Qt loop runs in real
 * time, so its tests wait for events and check lower bounds. Payloads that count themselves show
 * that a message which is never delivered still frees what it carries.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kit/FakeMessageLoop.h"
#include "kit/RecordingReporter.h"
#include "platform/QtMessageLoop.h"

namespace {

// Counts how many payloads are alive, to see undelivered ones freed.
struct TCountedPayload : TPayload {
  // Atomic because a payload may be made on a posting thread and freed on the loop's thread. The
  // count is shared by all tests, so each must bring it back to zero for the next one's exact
  // comparisons to hold.
  static inline std::atomic<int> Alive{0};
  explicit TCountedPayload(std::string Text) : Text(std::move(Text)) { ++Alive; }
  ~TCountedPayload() override { --Alive; }
  std::string Text;
};

TEST(FakeMessageLoop, DeliversPostsInOrderBeforeTimers) {
  TFakeMessageLoop Loop;
  std::vector<std::string> Seen;
  HWND A = Loop.AllocateHWnd([&](TMessage& M) {
    Seen.push_back(M.Msg == WM_TIMER ? "timer" : "post" + std::to_string(M.WParam));
  });
  ASSERT_TRUE(Loop.SetTimer(A, 100));
  Loop.advance(99);
  EXPECT_TRUE(Seen.empty()) << "a timer never ticks early";
  Loop.PostMessage(A, WM_USER, 1);
  Loop.PostMessage(A, WM_USER, 2);
  // Time reaches 100 here, so the timer falls due while two posts are waiting. The posts go first,
  // in the order they were made.
  Loop.advance(1);
  EXPECT_EQ(Seen, (std::vector<std::string>{"post1", "post2", "timer"}));
}

TEST(FakeMessageLoop, DropsPostsToReleasedWindowAndFreesPayload) {
  TFakeMessageLoop Loop;
  int Delivered = 0;
  HWND A = Loop.AllocateHWnd([&](TMessage&) { ++Delivered; });
  Loop.PostMessage(A, WM_USER, 0, 0, std::make_unique<TCountedPayload>("x"));
  EXPECT_EQ(TCountedPayload::Alive, 1);
  Loop.DeallocateHWnd(A);
  Loop.runUntilIdle();
  EXPECT_EQ(Delivered, 0);
  EXPECT_EQ(TCountedPayload::Alive, 0);
  // Handles are never reused, so a late post cannot reach a newer window.
  HWND B = Loop.AllocateHWnd([&](TMessage&) { ++Delivered; });
  EXPECT_NE(A, B);
}

TEST(FakeMessageLoop, CoalescesMissedTicksWhileBlocked) {
  TFakeMessageLoop Loop;
  int Ticks = 0;
  HWND A = Loop.AllocateHWnd([&](TMessage&) { ++Ticks; });
  Loop.SetTimer(A, 100);
  // The timer falls due at 100, 200, 300, 400 and 500 in this time, yet just one tick is
  // delivered. Advancing by 49 then leads to 599, one short of the next.
  Loop.Sleep(550);  // the GUI thread is blocked through five periods
  Loop.runUntilIdle();
  EXPECT_EQ(Ticks, 1);
  Loop.advance(49);
  EXPECT_EQ(Ticks, 1);
  Loop.advance(1);  // the phase is kept: the next tick falls at 600
  EXPECT_EQ(Ticks, 2);
}

TEST(FakeMessageLoop, NestedRunServesMessagesInsideAProcedure) {
  TFakeMessageLoop Loop;
  std::vector<std::string> Seen;
  HWND Outer = 0;
  HWND Inner = Loop.AllocateHWnd([&](TMessage& M) {
    Seen.push_back("inner@" + std::to_string(Loop.depth()) + (M.Msg == WM_TIMER ? "t" : "p"));
  });
  Outer = Loop.AllocateHWnd([&](TMessage&) {
    Seen.push_back("outer");
    Loop.PostMessage(Inner, WM_USER);
    // The inner timer ticks at 400 and 800 within this second; its next time, 1200, lies outside.
    // The depth of 2 in the expected texts shows that these messages were served while the outer
    // procedure was still running.
    Loop.RunFor(1000);  // a modal window open for a second
    Seen.push_back("outer done");
  });
  Loop.SetTimer(Inner, 400);
  Loop.PostMessage(Outer, WM_USER);
  Loop.runUntilIdle();
  EXPECT_EQ(Seen,
            (std::vector<std::string>{"outer", "inner@2p", "inner@2t", "inner@2t", "outer done"}));
}

TEST(FakeMessageLoop, ProcedureMayReleaseItsOwnWindow) {
  TFakeMessageLoop Loop;
  HWND A = 0;
  int Calls = 0;
  // The handle is captured by reference because it is not yet known when the procedure is created.
  // Releasing the window must also stop its timer, or the ticks due from 10 on would raise Calls
  // above 1.
  A = Loop.AllocateHWnd([&](TMessage&) {
    ++Calls;
    Loop.DeallocateHWnd(A);
  });
  Loop.SetTimer(A, 10);
  Loop.PostMessage(A, WM_USER);
  Loop.advance(100);
  EXPECT_EQ(Calls, 1);
  EXPECT_FALSE(Loop.HasWindow(A));
}

TEST(FakeMessageLoop, PostsFromAnotherThreadArrive) {
  TFakeMessageLoop Loop;
  std::vector<std::uintptr_t> Seen;
  HWND A = Loop.AllocateHWnd([&](TMessage& M) { Seen.push_back(M.WParam); });
  std::thread Poster([&] {
    for (std::uintptr_t I = 0; I < 100; ++I)
      Loop.PostMessage(A, WM_USER, I);
  });
  // Joining first ensures that all 100 posts are queued before the loop runs. The procedure runs
  // on this thread, so Seen needs no lock.
  Poster.join();
  Loop.runUntilIdle();
  ASSERT_EQ(Seen.size(), 100u);
  for (std::uintptr_t I = 0; I < 100; ++I)
    EXPECT_EQ(Seen[I], I);
}

TEST(FakeMessageLoop, TickCountWraps) {
  TFakeMessageLoop Loop;
  // The count starts at 4294967290, and ten milliseconds later it has passed 2^32 and stands at 4.
  // Unsigned 32-bit subtraction still gives 10, which is how callers can measure across the wrap.
  Loop.SetTickBase(0xFFFFFFFFull - 5);
  const std::uint32_t Before = Loop.GetTickCount();
  Loop.advance(10);
  EXPECT_LT(Loop.GetTickCount(), Before);
  EXPECT_EQ(static_cast<std::uint32_t>(Loop.GetTickCount() - Before), 10u);
}

TEST(FakeMessageLoop, EscapingErrorGoesToReporter) {
  TRecordingReporter Reporter;
  TFakeMessageLoop Loop(&Reporter);
  HWND A = Loop.AllocateHWnd([&](TMessage&) { throw std::runtime_error("line one\r\nline two"); });
  Loop.PostMessage(A, WM_USER);
  Loop.runUntilIdle();
  // The error must not leave runUntilIdle, and its CR LF arrives in the report as a single LF.
  EXPECT_EQ(Reporter.Reports, (std::vector<std::string>{"line one\nline two"}));
}

// The Qt loop keeps the fake's contract.
class QtMessageLoopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QCoreApplication keeps a reference to argc and the argv pointer for its whole life, so these
    // must be static and not locals of this function. Only one application object may exist in a
    // process, hence the check before creating it.
    static int Argc = 1;
    static char Name[] = "test";
    static char* Argv[] = {Name, nullptr};
    if (!QCoreApplication::instance())
      App = new QCoreApplication(Argc, Argv);
  }
  static inline QCoreApplication* App = nullptr;
  TRecordingReporter Reporter;
};

TEST_F(QtMessageLoopTest, TicksNeverEarly) {
  TQtMessageLoop Loop(Reporter);
  QElapsedTimer Clock;
  std::vector<qint64> Ticks;
  HWND A = Loop.AllocateHWnd([&](TMessage& M) {
    if (M.Msg == WM_TIMER)
      Ticks.push_back(Clock.nsecsElapsed());
  });
  // The clock starts before the timer, so the delay between the two calls can only make ticks look
  // later, never early. Tick 0 must come at 19 ms or after, tick 4 at 99 ms or after.
  Clock.start();
  ASSERT_TRUE(Loop.SetTimer(A, 20));
  QTRY_VERIFY_WITH_TIMEOUT(Ticks.size() >= 5, 5000);
  Loop.KillTimer(A);
  for (std::size_t I = 0; I < Ticks.size(); ++I)
    // Qt schedules in whole milliseconds; allow the rounding of that, no more.
    EXPECT_GE(Ticks[I], static_cast<qint64>(I + 1) * 20 * 1000000 - 1000000) << "tick " << I;
}

TEST_F(QtMessageLoopTest, PostsFromAnotherThreadRunOnTheGuiThread) {
  TQtMessageLoop Loop(Reporter);
  std::vector<std::string> Seen;
  std::thread::id DeliveredOn;
  HWND A = Loop.AllocateHWnd([&](TMessage& M) {
    DeliveredOn = std::this_thread::get_id();
    // A payload that is missing or of another type gives null and is recorded as "?", so the
    // comparison fails with a readable text instead of a crash.
    auto* P = dynamic_cast<TCountedPayload*>(M.Payload.get());
    Seen.push_back(P ? P->Text : "?");
  });
  std::thread Poster([&] {
    Loop.PostMessage(A, WM_USER, 0, 0, std::make_unique<TCountedPayload>("from worker"));
  });
  Poster.join();
  QTRY_VERIFY_WITH_TIMEOUT(!Seen.empty(), 5000);
  EXPECT_EQ(Seen, (std::vector<std::string>{"from worker"}));
  EXPECT_EQ(DeliveredOn, std::this_thread::get_id());
  EXPECT_EQ(TCountedPayload::Alive, 0);
}

TEST_F(QtMessageLoopTest, PostsToReleasedWindowAreDroppedAndFreed) {
  std::atomic<int> Delivered = 0;
  {
    TQtMessageLoop Loop(Reporter);
    HWND A = Loop.AllocateHWnd([&](TMessage&) { ++Delivered; });
    // The window is released before the loop gets to run, so this post is dropped during
    // ProcessMessages. The later one to B is still queued when the block ends, and the loop's
    // destructor has to free it.
    Loop.PostMessage(A, WM_USER, 0, 0, std::make_unique<TCountedPayload>("late"));
    Loop.DeallocateHWnd(A);
    Loop.ProcessMessages();
    EXPECT_EQ(Delivered, 0);
    EXPECT_EQ(TCountedPayload::Alive, 0);
    // Undelivered posts die with the loop.
    HWND B = Loop.AllocateHWnd([&](TMessage&) { ++Delivered; });
    Loop.PostMessage(B, WM_USER, 0, 0, std::make_unique<TCountedPayload>("pending"));
  }
  EXPECT_EQ(TCountedPayload::Alive, 0);
  EXPECT_EQ(Delivered, 0);
}

TEST_F(QtMessageLoopTest, NestedRunLastsAtLeastItsTimeAndServesTimers) {
  TQtMessageLoop Loop(Reporter);
  int Ticks = 0;
  HWND A = Loop.AllocateHWnd([&](TMessage&) { ++Ticks; });
  Loop.SetTimer(A, 10);
  QElapsedTimer Clock;
  Clock.start();
  Loop.RunFor(100);
  EXPECT_GE(Clock.elapsed(), 100);
  // Up to ten ticks would fit into this time, but a busy machine may merge them, so only one is
  // required.
  EXPECT_GE(Ticks, 1);
}

}  // namespace
