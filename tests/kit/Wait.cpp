/*
 * Polls a condition against a steady-clock deadline, testing it before the clock, so even a zero
 * Limit gets one look at Done.
 */
#include "kit/Wait.h"

#include <thread>

bool WaitUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit,
               const std::function<void()>& Between) {
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  while (!Done()) {
    if (std::chrono::steady_clock::now() >= Deadline)
      return false;
    if (Between)
      Between();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}
