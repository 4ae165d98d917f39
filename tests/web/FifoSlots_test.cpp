#include "web/FifoSlots.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/Wait.h"

namespace {

// Waits (briefly polling) until Slots has N waiters.
void WaitForWaiters(TFifoSlots& Slots, std::size_t N) {
  WaitUntil([&] { return Slots.Waiting() >= N; }, std::chrono::seconds(5));
  ASSERT_EQ(Slots.Waiting(), N);
}

TEST(FifoSlots, HandsOutSlotsInTheOrderAskedFor) {
  TFifoSlots Slots(2);
  ASSERT_TRUE(Slots.Acquire());
  ASSERT_TRUE(Slots.Acquire());
  std::mutex Lock;
  std::vector<int> Order;
  std::vector<std::thread> Waiters;
  for (int I = 0; I < 6; ++I) {
    Waiters.emplace_back([&, I] {
      ASSERT_TRUE(Slots.Acquire());
      {
        std::lock_guard<std::mutex> G(Lock);
        Order.push_back(I);
      }
      Slots.Release();
    });
    // The next one asks only once this one waits.
    WaitForWaiters(Slots, static_cast<std::size_t>(I) + 1);
  }
  // One slot goes round, so each takes it in turn from the one before.
  Slots.Release();
  for (auto& T : Waiters)
    T.join();
  Slots.Release();
  EXPECT_EQ(Order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Slots.Waiting(), 0u);
}

TEST(FifoSlots, CancelEndsEveryWaitWithFalse) {
  TFifoSlots Slots(1);
  ASSERT_TRUE(Slots.Acquire());
  std::vector<std::thread> Waiters;
  std::vector<int> Got(3, -1);
  for (int I = 0; I < 3; ++I)
    Waiters.emplace_back([&, I] { Got[static_cast<std::size_t>(I)] = Slots.Acquire(); });
  WaitForWaiters(Slots, 3);
  Slots.Cancel();
  for (auto& T : Waiters)
    T.join();
  EXPECT_EQ(Got, (std::vector<int>{0, 0, 0}));
  EXPECT_FALSE(Slots.Acquire());
}

}  // namespace
