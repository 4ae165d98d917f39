#include "engine/MyKvEvents.h"

#include <utility>

#include "system/MyModulesText.h"

#include "engine/MyKvEventsDesktop.h"
#include "engine/MyKvEventsFile.h"
#include "engine/MyKvEventsLid.h"
#include "engine/MyKvEventsLoad.h"
#include "engine/MyKvEventsNet.h"
#include "engine/MyKvEventsPower.h"
#include "engine/MyKvEventsTimed.h"

TKvEventObject::TKvEventObject(const TKvContext& AContext, std::string AID, std::string ACaption)
    : TKvItemObject(AContext, std::move(AID), std::move(ACaption)), Timer(AContext.Platform) {
  Timer.SetOnTimer([this](TTimerEx&) { Check(); });
}

TKvEventObject::~TKvEventObject() = default;

void TKvEventObject::Check() {}

void TKvEventObject::SetTriggered(bool Value) {
  if (Value == Triggered)
    return;
  Triggered = Value;
  if (OnChange)
    OnChange(*this);
}

void AddEventToList(TKvEvents& List, std::unique_ptr<TKvEventObject> Event) {
  List.push_back(std::move(Event));
}

void FreeEventList(TKvEvents& List) {
  // In list order: the vector itself promises no order of destruction.
  for (auto& Event : List)
    Event.reset();
  List.clear();
}

void RegisterEventTypes(TKvEvents& EventTypes, const TKvContext& Context) {
  FreeEventList(EventTypes);
  // The order is the order of the lists and menus.
  AddEventToList(EventTypes, std::make_unique<TKvEventCountdown>(Context));
  AddEventToList(EventTypes, std::make_unique<TKvEventOnTime>(Context));
  AddEventToList(EventTypes, std::make_unique<TKvEventWinampStops>(Context));
  AddEventToList(EventTypes, std::make_unique<TKvEventCPUUsage>(Context));
  AddEventToList(EventTypes, std::make_unique<TKvEventNetworkUsage>(Context));
  AddEventToList(EventTypes, std::make_unique<TKvEventUserInactive>(Context));
  AddEventToList(EventTypes, std::make_unique<TKvEventBatteryLow>(Context));
  AddEventToList(EventTypes, std::make_unique<TKvEventWindow>(Context));
  AddEventToList(EventTypes, std::make_unique<TKvEventProcess>(Context));
  AddEventToList(EventTypes, std::make_unique<TKvEventPingStops>(Context));
  AddEventToList(EventTypes, std::make_unique<TKvEventFileSizeLimit>(Context));
  AddEventToList(EventTypes, std::make_unique<TKvEventLid>(Context));
}

std::unique_ptr<TKvEventObject> CreateEventByID(const TKvEvents& EventTypes, std::string_view ID) {
  for (const auto& Type : EventTypes)
    if (SameText(Type->ID, ID))
      return Type->Create();
  return nullptr;
}

TKvEventObject* FindEventType(const TKvEvents& EventTypes, std::string_view Caption) {
  for (const auto& Type : EventTypes)
    if (SameText(Type->Caption, Caption))
      return Type.get();
  return nullptr;
}

std::unique_ptr<TKvEventObject> CloneEvent(const TKvEventObject& Event) {
  std::unique_ptr<TKvEventObject> Clone = Event.Create();
  Clone->SetConfigString(Event.GetConfigString());
  return Clone;
}
