#pragma once

#include <memory>

#include "platform/ExceptionReporter.h"
#include "platform/MessageLoop.h"

// The message loop of the program on Qt's event loop: one router object on the GUI thread.
// Create it after the QApplication and destroy it before. A post that races with the
// destruction is dropped, its payload freed; threads must be done posting once it is gone.
class TQtMessageLoop : public IMessageLoop {
 public:
  // Reporter receives any exception that escapes a window procedure.
  explicit TQtMessageLoop(IExceptionReporter& Reporter);
  ~TQtMessageLoop() override;
  TQtMessageLoop(const TQtMessageLoop&) = delete;
  TQtMessageLoop& operator=(const TQtMessageLoop&) = delete;

  HWND AllocateHWnd(TWndProc Proc) override;
  void DeallocateHWnd(HWND Wnd) override;
  bool PostMessage(HWND Wnd, std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam,
                   std::unique_ptr<TPayload> Payload) override;
  bool SetTimer(HWND Wnd, std::uint32_t Interval) override;
  void KillTimer(HWND Wnd) override;
  void ProcessMessages() override;
  void RunFor(std::uint32_t Ms) override;

 private:
  class TRouter;
  struct TGate;
  TGate* Gate;  // outlives the loop on purpose: other threads may still post
  std::unique_ptr<TRouter> Router;
};
