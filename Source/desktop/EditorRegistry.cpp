#include "desktop/EditorRegistry.h"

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
}
