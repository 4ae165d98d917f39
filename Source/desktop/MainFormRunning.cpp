// The main window's running state, status texts, planner reports and posted
// messages.
//
// Until they are built the window keeps its idle look and shows no status; the
// posted requests are dropped (their payloads are freed with the message).

#include "desktop/MainForm.h"

void TForm_Main::InitRunningState() {}

void TForm_Main::SetRunningState(bool /*Running*/) {}

void TForm_Main::SetStatus(const std::string & /*Text*/,
                           const std::string & /*Hint*/) {}

void TForm_Main::Timer_StatusTimer() {}

void TForm_Main::PlannerPrepare() {}

void TForm_Main::PlannerStarted() {}

void TForm_Main::PlannerStopped() {}

void TForm_Main::PlannerFinished() {}

void TForm_Main::PlannerExit() {}

void TForm_Main::PlannerMessage(TKvMessageKind /*Kind*/,
                                const std::string & /*Text*/) {}

void TForm_Main::WMStartPlanner(TMessage & /*Message*/) {}

void TForm_Main::WMRunAction(TMessage & /*Message*/) {}

void TForm_Main::WMRunPreset(TMessage & /*Message*/) {}

void TForm_Main::WMTrayIcon(TMessage & /*Message*/) {}

void TForm_Main::StartWebServer() {}
