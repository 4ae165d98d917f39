#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

// At most Count holders at a time, the slots handed out in the order they were asked for.
class TFifoSlots {
 public:
  explicit TFifoSlots(std::size_t Count) : Free(Count) {}
  TFifoSlots(const TFifoSlots&) = delete;
  TFifoSlots& operator=(const TFifoSlots&) = delete;

  // Waits for a slot in turn, however long that takes; false once Cancel was called.
  bool Acquire();
  void Release();
  // Every waiter, and every later Acquire, gets false.
  void Cancel();
  // How many wait for a slot now.
  std::size_t Waiting();

 private:
  std::mutex Lock;
  std::condition_variable Turn;
  std::size_t Free;
  std::uint64_t NextTicket = 0;
  std::uint64_t Serving = 0;
  bool Cancelled = false;
};
