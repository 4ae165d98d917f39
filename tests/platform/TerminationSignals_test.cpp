#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <signal.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/TerminationSignals.h"

namespace {

// The calls of the handlers, once the loop has delivered what is pending.
bool DeliverUntil(const std::vector<int>& Calls, std::size_t Count) {
  return QTest::qWaitFor([&] { return Calls.size() >= Count; }, 5000);
}

TEST(TerminationSignals, EachSignalIsOneCallFromTheLoopAndTheOldDispositionsReturn) {
  struct sigaction Ignore {};
  Ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGHUP, &Ignore, nullptr), 0);
  const int Before = TerminationSignalCount();
  std::vector<int> Calls;
  {
    TTerminationSignals Signals([&](int Signal) { Calls.push_back(Signal); });
    ASSERT_TRUE(Signals.Installed());
    for (const int Signal : {SIGTERM, SIGHUP, SIGINT, SIGTERM})
      ASSERT_EQ(raise(Signal), 0);
    // Counted at once, called only from the loop.
    EXPECT_EQ(TerminationSignalCount(), Before + 4);
    EXPECT_TRUE(Calls.empty());
    ASSERT_TRUE(DeliverUntil(Calls, 4));
    EXPECT_EQ(Calls, (std::vector<int>{SIGTERM, SIGHUP, SIGINT, SIGTERM}));
  }
  struct sigaction Now {};
  ASSERT_EQ(sigaction(SIGHUP, nullptr, &Now), 0);
  EXPECT_EQ(Now.sa_handler, SIG_IGN);
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigaction(SIGHUP, &Default, nullptr);
}

TEST(TerminationSignals, AHandlerMayRaiseOrDestroyTheObject) {
  std::vector<int> Calls;
  // A handler that raises: the error goes no further and the next signal still arrives.
  {
    TTerminationSignals Signals([&](int Signal) {
      Calls.push_back(Signal);
      if (Calls.size() == 1)
        throw std::runtime_error("handler failed");
    });
    raise(SIGTERM);
    raise(SIGINT);
    ASSERT_TRUE(DeliverUntil(Calls, 2));
    EXPECT_EQ(Calls, (std::vector<int>{SIGTERM, SIGINT}));
  }

  // A handler that destroys the object with more signals pending: nothing runs after it.
  Calls.clear();
  std::unique_ptr<TTerminationSignals> Signals;
  Signals = std::make_unique<TTerminationSignals>([&](int Signal) {
    Calls.push_back(Signal);
    Signals.reset();
  });
  raise(SIGTERM);
  raise(SIGHUP);
  ASSERT_TRUE(DeliverUntil(Calls, 1));
  QCoreApplication::processEvents();
  EXPECT_EQ(Calls, std::vector<int>{SIGTERM});
  EXPECT_EQ(Signals, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
