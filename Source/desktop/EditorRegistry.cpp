#include "desktop/EditorRegistry.h"

#include "desktop/ActionCloseWindowsForm.h"
#include "desktop/ActionHibernateForm.h"
#include "desktop/ActionKillProcessForm.h"
#include "desktop/ActionLogoffForm.h"
#include "desktop/ActionMessageForm.h"
#include "desktop/ActionOpenFileForm.h"
#include "desktop/ActionPlaySoundForm.h"
#include "desktop/ActionRebootForm.h"
#include "desktop/ActionRunProgramForm.h"
#include "desktop/ActionScreenSaverForm.h"
#include "desktop/ActionShutdownForm.h"
#include "desktop/ActionSleepForm.h"
#include "desktop/ActionUtilitiesForm.h"
#include "desktop/ActionVolumeForm.h"
#include "desktop/EventBatteryLowForm.h"
#include "desktop/EventCPUUsageForm.h"
#include "desktop/EventCountdownForm.h"
#include "desktop/EventOnTimeForm.h"
#include "desktop/EventUserInactiveForm.h"
#include "desktop/EventWinampStopsForm.h"
#include "desktop/KvEditorWidget.h"

void RegisterEditors(TKvEditorFactory& Factory) {
  // Events
  RegisterEditorForm<TForm_EventCountdown>(Factory, "Countdown");
  RegisterEditorForm<TForm_EventOnTime>(Factory, "OnTime");
  RegisterEditorForm<TForm_EventWinampStops>(Factory, "WinampStops");
  RegisterEditorForm<TForm_EventCPUUsage>(Factory, "CPUUsage");
  RegisterEditorForm<TForm_EventUserInactive>(Factory, "UserInactive");
  RegisterEditorForm<TForm_EventBatteryLow>(Factory, "BatteryLow");

  // Actions
  RegisterEditorForm<TForm_ActionShutdown>(Factory, "Shutdown");
  RegisterEditorForm<TForm_ActionReboot>(Factory, "Reboot");
  RegisterEditorForm<TForm_ActionLogoff>(Factory, "Logoff");
  RegisterEditorForm<TForm_ActionSleep>(Factory, "Sleep");
  RegisterEditorForm<TForm_ActionHibernate>(Factory, "Hibernate");
  RegisterEditorForm<TForm_ActionScreenSaver>(Factory, "ScreenSaver");
  RegisterEditorForm<TForm_ActionVolume>(Factory, "Volume");
  RegisterEditorForm<TForm_ActionMessage>(Factory, "Message");
  RegisterEditorForm<TForm_ActionPlaySound>(Factory, "PlaySound");
  RegisterEditorForm<TForm_ActionRunProgram>(Factory, "RunProgram");
  RegisterEditorForm<TForm_ActionOpenFile>(Factory, "OpenFile");
  RegisterEditorForm<TForm_ActionCloseWindow>(Factory, "CloseWindow");
  RegisterEditorForm<TForm_ActionKillProcess>(Factory, "KillProcess");
  RegisterEditorForm<TForm_ActionUtilities>(Factory, "Utilities");
}
