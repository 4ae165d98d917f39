#include "desktop/mainwindow/UiPort.h"

#include <memory>

#include "desktop/dialogs/MessageForm.h"
#include "system/MyModulesShell.h"
#include "system/MyModulesSound.h"

TDesktopUiPort::TDesktopUiPort(const TContext& AContext)
    : MinimizeAll([] { ShowDesktop(); }),
      // The program's own alarm wave, repeated until the window goes.
      AlarmSound{[] { (void)PlayWaveResource("Alarm", false, true); }, [] { (void)StopSound(); }},
      Context(AContext) {}

void TDesktopUiPort::ShowAlarm() {
  auto Window = std::make_unique<TForm_Alarm>(Context.Clock, AlarmSound);
  if (OnShowing)
    OnShowing(*Window);
  Window->exec();
}

TKvMessageChoice TDesktopUiPort::ShowMessage(const TKvMessageRequest& Request) {
  // Before any window exists, so that the message stays in view.
  if (Request.MinimizeAllWindows && MinimizeAll)
    MinimizeAll();
  auto Window = std::make_unique<TForm_Message>(Context);
  Window->SetStayOnTop(Request.StayOnTop);
  Window->Setup(Request.Text, Request.Seconds, Request.DisableCancel, Request.DisableRestart,
                Request.DisableExit);
  if (OnShowing)
    OnShowing(*Window);
  Window->exec();
  return Window->Choice;
}
