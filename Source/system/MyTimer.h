#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Context.h"

class TTimerEx;
using TNotifyEvent = std::function<void(TTimerEx& Sender)>;

// A periodic timer whose ticks arrive through the message loop on a hidden window of its own,
// and which tells how long it has been switched on.
class TTimerEx {
 public:
  explicit TTimerEx(const TContext& Context);
  virtual ~TTimerEx();
  TTimerEx(const TTimerEx&) = delete;
  TTimerEx& operator=(const TTimerEx&) = delete;

  std::uint32_t Interval() const { return FInterval; }
  void SetInterval(std::uint32_t Value);
  bool Enabled() const { return FEnabled; }
  // Raises EOutOfResources when no timer can be had; Enabled then stays False.
  void SetEnabled(bool Value);
  const TNotifyEvent& OnTimer() const { return FOnTimer; }
  // Restarts the period even when the handler is the same.
  void SetOnTimer(TNotifyEvent Value);
  // Milliseconds since the timer was switched on; 0 while off.
  std::uint32_t Elapsed() const;
  HWND WindowHandle() const { return FWindowHandle; }

 protected:
  virtual void Timer();

 private:
  void UpdateTimer();
  void WndProc(TMessage& Message);

  const TContext& Context;
  std::uint32_t FInterval = 1000;
  HWND FWindowHandle = 0;
  TNotifyEvent FOnTimer;
  bool FEnabled = false;
  std::uint32_t StartTick = 0;
  // A tick that arrives while the previous one (its error box included) still runs is dropped,
  // so a handler that keeps raising cannot stack error boxes without bound.
  bool InTimer = false;
  // Cleared by the destructor: a handler may free its own timer.
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};
