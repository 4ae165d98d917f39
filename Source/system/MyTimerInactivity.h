#pragma once

#include <cstdint>
#include <memory>

#include "platform/Clock.h"

class IIdleTimeSource;

// Measures how long the user has not touched the keyboard or the mouse, in whole seconds,
// counted from the later of the last input and the meter's creation: an idle period that began
// before the meter counts only from its creation. GUI thread only.
class TTimerInactivity {
 public:
  explicit TTimerInactivity(IClock& Clock);
  TTimerInactivity(const TTimerInactivity&) = delete;
  TTimerInactivity& operator=(const TTimerInactivity&) = delete;

  // The tick count at creation.
  const std::uint32_t StartTick;
  // The system's own last-input time is always there to use.
  static constexpr bool UseLastInput = true;

  // 0 when the idle time cannot be read (the user counts as active).
  std::uint32_t GetIdleSeconds() const;

 private:
  IClock& Clock;
};

// Whether idle times can be read at all; without that every reading is 0.
bool UserInactivityAvailable();

// The process-wide idle-time source; the X server's unless a test put its own in place.
IIdleTimeSource& IdleTimeSource();
// Installs Source (nullptr: the X server's) and returns the one it replaces.
std::shared_ptr<IIdleTimeSource> SetIdleTimeSource(std::shared_ptr<IIdleTimeSource> Source);
