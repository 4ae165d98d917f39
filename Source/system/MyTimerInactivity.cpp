#include "system/MyTimerInactivity.h"

#include <algorithm>

#include "platform/ProcessWide.h"
#include "platform/X11IdleTime.h"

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
  return TProcessWide<IIdleTimeSource, TX11IdleTime>::Get();
}

std::shared_ptr<IIdleTimeSource> SetIdleTimeSource(std::shared_ptr<IIdleTimeSource> Source) {
  return TProcessWide<IIdleTimeSource, TX11IdleTime>::Install(std::move(Source));
}
