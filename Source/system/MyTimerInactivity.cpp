#include "system/MyTimerInactivity.h"

#include <algorithm>

#include "platform/X11IdleTime.h"

namespace {

std::unique_ptr<IIdleTimeSource>& Installed() {
  static std::unique_ptr<IIdleTimeSource> Source = std::make_unique<TX11IdleTime>();
  return Source;
}

}  // namespace

TTimerInactivity::TTimerInactivity(IClock& AClock)
    : StartTick(AClock.GetTickCount()), Clock(AClock) {}

std::uint32_t TTimerInactivity::GetIdleSeconds() const {
  const auto Idle = IdleTimeSource().IdleMs();
  if (!Idle)
    return 0;
  // The time since creation as a tick difference, right across the tick count's wrap; the
  // last input itself is never compared as a raw tick.
  const std::uint32_t SinceStart = Clock.GetTickCount() - StartTick;
  return std::min(*Idle, SinceStart) / 1000;
}

bool UserInactivityAvailable() {
  return IdleTimeSource().Available();
}

IIdleTimeSource& IdleTimeSource() {
  return *Installed();
}

std::unique_ptr<IIdleTimeSource> SetIdleTimeSource(std::unique_ptr<IIdleTimeSource> Source) {
  if (!Source)
    Source = std::make_unique<TX11IdleTime>();
  Installed().swap(Source);
  return Source;
}
