#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/Clock.h"
#include "platform/ExceptionReporter.h"
#include "platform/MessageLoop.h"

// A deterministic message loop and clock with virtual time. Posts are delivered in FIFO order
// before any timer, as the original system did; timers fire when virtual time reaches them.
// Other threads may post; everything else belongs to the test's thread.
class TFakeMessageLoop : public IMessageLoop, public IClock {
 public:
  // Reporter receives exceptions escaping a window procedure; without one they propagate.
  explicit TFakeMessageLoop(IExceptionReporter* Reporter = nullptr) : Reporter(Reporter) {}

  HWND AllocateHWnd(TWndProc Proc) override;
  void DeallocateHWnd(HWND Wnd) override;
  bool PostMessage(HWND Wnd, std::uint32_t Msg, std::uintptr_t WParam = 0, std::intptr_t LParam = 0,
                   std::unique_ptr<TPayload> Payload = {}) override;
  bool SetTimer(HWND Wnd, std::uint32_t Interval) override;
  void KillTimer(HWND Wnd) override;
  void ProcessMessages() override { runUntilIdle(); }
  void RunFor(std::uint32_t Ms) override { advance(Ms); }

  std::uint32_t GetTickCount() override { return static_cast<std::uint32_t>(TickBase + NowMs); }
  TDateTime Now() override { return DateBase + static_cast<double>(NowMs) / 86400000.0; }
  // Moves time and dispatches nothing, like a blocked GUI thread.
  void Sleep(std::uint32_t Ms) override { NowMs += Ms; }

  // Delivers every pending post, then the timers due now, until nothing is left.
  void runUntilIdle();
  // Moves virtual time forward by Ms, delivering timers as they fall due, and posts after each.
  void advance(std::uint64_t Ms);

  // Test controls.
  void SetTickBase(std::uint64_t Base) { TickBase = Base; }
  void SetNow(TDateTime Value) { DateBase = Value - static_cast<double>(NowMs) / 86400000.0; }
  std::uint64_t ElapsedMs() const { return NowMs; }
  int depth() const { return Depth; }
  bool HasWindow(HWND Wnd) const { return Windows.count(Wnd) != 0; }
  bool HasTimer(HWND Wnd) const;
  std::size_t PendingPosts();
  // Makes the next SetTimer calls fail, as when the system runs out of timers.
  void FailTimers(bool Fail) { TimersFail = Fail; }

 private:
  struct TWindow {
    std::shared_ptr<TWndProc> Proc;
    std::uint32_t Interval = 0;  // 0: no timer
    std::uint64_t Due = 0;
  };
  struct TPost {
    HWND Wnd;
    TMessage Message;
  };

  bool DeliverOnePost();
  bool DeliverOneDueTimer();
  void Deliver(HWND Wnd, TMessage& Message);

  IExceptionReporter* Reporter;
  std::map<HWND, TWindow> Windows;
  std::mutex QueueLock;
  std::deque<TPost> Queue;
  HWND NextHandle = 1;
  std::uint64_t NowMs = 0;
  std::uint64_t TickBase = 1000000;
  TDateTime DateBase = 46000.5;  // a fixed day at noon
  int Depth = 0;
  bool TimersFail = false;
};
