#include "system/MyTimer.h"

#include "platform/Exception.h"
#include "system/MyStrings.h"

TTimerEx::TTimerEx(const TContext& Context) : Context(Context) {
  FWindowHandle = Context.Loop.AllocateHWnd([this](TMessage& Message) { WndProc(Message); });
}

TTimerEx::~TTimerEx() {
  *Alive = false;
  FEnabled = false;
  Context.Loop.KillTimer(FWindowHandle);
  Context.Loop.DeallocateHWnd(FWindowHandle);
}

void TTimerEx::SetInterval(std::uint32_t Value) {
  if (Value == FInterval)
    return;
  FInterval = Value;
  UpdateTimer();
}

void TTimerEx::SetEnabled(bool Value) {
  if (Value == FEnabled)
    return;
  FEnabled = Value;
  try {
    UpdateTimer();
  } catch (...) {
    // A start that got no timer leaves the timer off, so that a retry really tries again.
    FEnabled = !Value;
    throw;
  }
  StartTick = Context.Clock.GetTickCount();
}

void TTimerEx::SetOnTimer(TNotifyEvent Value) {
  FOnTimer = std::move(Value);
  UpdateTimer();
}

std::uint32_t TTimerEx::Elapsed() const {
  if (!FEnabled)
    return 0;
  return Context.Clock.GetTickCount() - StartTick;  // unsigned: right across one wrap
}

void TTimerEx::Timer() {
  if (FOnTimer)
    FOnTimer(*this);
}

void TTimerEx::UpdateTimer() {
  Context.Loop.KillTimer(FWindowHandle);
  if (FInterval != 0 && FEnabled && FOnTimer) {
    if (!Context.Loop.SetTimer(FWindowHandle, FInterval))
      throw EOutOfResources(MyStrings::SNotEnoughTimers);
  }
}

void TTimerEx::WndProc(TMessage& Message) {
  if (Message.Msg != WM_TIMER || InTimer)
    return;
  const std::shared_ptr<bool> StillAlive = Alive;
  InTimer = true;
  RunGuarded(Context.Reporter, [this] { Timer(); });
  if (*StillAlive)
    InTimer = false;
}
