#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// A handle of a hidden window: opaque, 64-bit, never reused.
using HWND = std::uint64_t;

// An object carried by a posted message; freed with the message when undelivered.
class TPayload {
 public:
  virtual ~TPayload() = default;
};

struct TMessage {
  std::uint32_t Msg = 0;
  std::uintptr_t WParam = 0;
  std::intptr_t LParam = 0;
  // Owned by the message; the receiver may take it.
  std::unique_ptr<TPayload> Payload;
  std::intptr_t Result = 0;
};

constexpr std::uint32_t WM_NULL = 0x0000;
constexpr std::uint32_t WM_CLOSE = 0x0010;
constexpr std::uint32_t WM_TIMER = 0x0113;
constexpr std::uint32_t WM_USER = 0x0400;

using TWndProc = std::function<void(TMessage&)>;

// The message loop of the GUI thread: hidden windows, posted messages and one timer per window.
// Everything but PostMessage belongs to the GUI thread.
class IMessageLoop {
 public:
  virtual ~IMessageLoop() = default;

  virtual HWND AllocateHWnd(TWndProc Proc) = 0;
  // Pending posts and the timer of the window are dropped.
  virtual void DeallocateHWnd(HWND Wnd) = 0;
  // Thread-safe. A post to a window that is gone is dropped and its payload freed.
  // Returns false when the post was dropped at once.
  virtual bool PostMessage(HWND Wnd, std::uint32_t Msg, std::uintptr_t WParam = 0,
                           std::intptr_t LParam = 0, std::unique_ptr<TPayload> Payload = {}) = 0;
  // Replaces the window's timer; WM_TIMER arrives every Interval ms, never early. False on failure.
  virtual bool SetTimer(HWND Wnd, std::uint32_t Interval) = 0;
  virtual void KillTimer(HWND Wnd) = 0;
  // Delivers what is pending now, without waiting.
  virtual void ProcessMessages() = 0;
  // A nested loop that handles messages for at least Ms milliseconds.
  virtual void RunFor(std::uint32_t Ms) = 0;
};
