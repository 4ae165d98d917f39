#pragma once

#include <cstdint>

// Days since 1899-12-30, the time of day as the fraction: the date-time form of the stored texts.
using TDateTime = double;

// The clock of the program, replaceable by tests.
class IClock {
 public:
  virtual ~IClock() = default;
  // Milliseconds since boot (suspended time included), truncated to 32 bits; wraps.
  virtual std::uint32_t GetTickCount() = 0;
  virtual TDateTime Now() = 0;
  // Blocks the calling thread; dispatches nothing.
  virtual void Sleep(std::uint32_t Ms) = 0;
};

// The system clock: CLOCK_BOOTTIME and local time.
class TSystemClock : public IClock {
 public:
  std::uint32_t GetTickCount() override;
  TDateTime Now() override;
  void Sleep(std::uint32_t Ms) override;
};
