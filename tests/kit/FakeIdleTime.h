#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/Clock.h"
#include "platform/X11IdleTime.h"
#include "system/MyTimerInactivity.h"

// An idle-time source driven by the test: the user last touched the keyboard or mouse at the
// tick LastInput of Clock. Installed process-wide for the life of a TFakeIdleScope.
class TFakeIdleTime : public IIdleTimeSource {
 public:
  explicit TFakeIdleTime(IClock& Clock) : Clock(Clock), LastInput(Clock.GetTickCount()) {}

  bool Available() override { return IsAvailable; }
  std::optional<std::uint32_t> IdleMs() override {
    ++Reads;
    if (!IsAvailable || FailReads)
      return std::nullopt;
    return Clock.GetTickCount() - LastInput;
  }

  // The user touches the mouse now.
  void Input() { LastInput = Clock.GetTickCount(); }
  // The user was last seen Ms milliseconds ago.
  void IdleFor(std::uint32_t Ms) { LastInput = Clock.GetTickCount() - Ms; }

  IClock& Clock;
  std::uint32_t LastInput;
  bool IsAvailable = true;
  bool FailReads = false;
  int Reads = 0;
};

// Puts a fake source in place and restores the previous source afterwards.
struct TFakeIdleScope {
  explicit TFakeIdleScope(IClock& Clock) {
    auto Fake = std::make_unique<TFakeIdleTime>(Clock);
    Source = Fake.get();
    Previous = SetIdleTimeSource(std::move(Fake));
  }
  ~TFakeIdleScope() { SetIdleTimeSource(std::move(Previous)); }
  TFakeIdleScope(const TFakeIdleScope&) = delete;
  TFakeIdleScope& operator=(const TFakeIdleScope&) = delete;

  TFakeIdleTime* Source = nullptr;
  std::shared_ptr<IIdleTimeSource> Previous;
};
