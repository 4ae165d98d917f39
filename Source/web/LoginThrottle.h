#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

struct TLoginThrottleOptions {
  // Failures of one address within the window that are answered at once.
  std::size_t FreeFailures = 5;
  std::int64_t WindowMs = 60000;
  // Each further failure waits this long, after the replies of that address already waiting.
  std::int64_t DelayMs = 1000;
  // Addresses remembered at most; the stalest are forgotten first.
  std::size_t MaxAddresses = 4096;
  // Monotonic milliseconds; empty: the steady clock.
  std::function<std::int64_t()> NowMs;
};

// Slows down guessing a password: the failed logins of one address past a few within a window
// are answered one after another, a delay apart. A correct login is never held back, and
// forgets the failures of its address.
class TLoginThrottle {
 public:
  explicit TLoginThrottle(TLoginThrottleOptions Options = {});

  // A failed login from Address: how many milliseconds its refusal waits.
  std::int64_t Failed(const std::string& Address);
  void Succeeded(const std::string& Address);

 private:
  struct TRecord {
    // The latest failures, oldest first, at most FreeFailures + 1 of them.
    std::deque<std::int64_t> Failures;
    // When the last refusal waiting for this address leaves.
    std::int64_t Busy = 0;
  };

  std::int64_t Now() const;
  void Forget(std::int64_t Now);

  const TLoginThrottleOptions Options;
  std::mutex Lock;
  std::unordered_map<std::string, TRecord> Records;
  // Spares every successful request the lock while nobody has failed.
  std::atomic<bool> Any{false};
};
