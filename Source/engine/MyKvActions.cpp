#include "engine/MyKvActions.h"

#include <utility>

#include "system/MyModulesText.h"

#include "engine/MyKvActionsAlarm.h"
#include "engine/MyKvActionsPower.h"
#include "engine/MyKvActionsSystem.h"
#include "engine/MyKvActionsUtilities.h"

TKvActionObject::TKvActionObject(const TKvContext& AContext, std::string AID, std::string ACaption,
                                 bool ACanRunDirectly, bool ATerminal)
    : TKvItemObject(AContext, std::move(AID), std::move(ACaption)),
      CanRunDirectly(ACanRunDirectly),
      Terminal(ATerminal) {}

TKvActionObject::~TKvActionObject() = default;

void AddActionToList(TKvActions& List, std::unique_ptr<TKvActionObject> Action) {
  List.push_back(std::move(Action));
}

void FreeActionList(TKvActions& List) {
  // In list order: the vector itself promises no order of destruction.
  for (auto& Action : List)
    Action.reset();
  List.clear();
}

void RegisterActionTypes(TKvActions& ActionTypes, const TKvContext& Context) {
  FreeActionList(ActionTypes);
  // The order is the order of the lists and menus.
  AddActionToList(ActionTypes, std::make_unique<TKvActionShutdown>(Context));
  AddActionToList(ActionTypes, std::make_unique<TKvActionReboot>(Context));
  AddActionToList(ActionTypes, std::make_unique<TKvActionLogoff>(Context));
  AddActionToList(ActionTypes, std::make_unique<TKvActionLock>(Context));
  AddActionToList(ActionTypes, std::make_unique<TKvActionSleep>(Context));
  AddActionToList(ActionTypes, std::make_unique<TKvActionHibernate>(Context));
  AddActionToList(ActionTypes, std::make_unique<TKvActionMonitor>(Context));
  AddActionToList(ActionTypes, std::make_unique<TKvActionScreenSaver>(Context));
  AddActionToList(ActionTypes, std::make_unique<TKvActionVolume>(Context));
  AddActionToList(ActionTypes, std::make_unique<TKvActionHangUp>(Context));
  AddActionToList(ActionTypes, std::make_unique<TKvActionAlarm>(Context));
  AddActionToList(ActionTypes, std::make_unique<TKvActionMessage>(Context));
  AddActionToList(ActionTypes, std::make_unique<TKvActionPlaySound>(Context));
  AddActionToList(ActionTypes, std::make_unique<TKvActionRunProgram>(Context));
  AddActionToList(ActionTypes, std::make_unique<TKvActionOpenFile>(Context));
  AddActionToList(ActionTypes, std::make_unique<TKvActionCloseWindow>(Context));
  AddActionToList(ActionTypes, std::make_unique<TKvActionKillProcess>(Context));
  AddActionToList(ActionTypes, std::make_unique<TKvActionUtilities>(Context));
}

std::unique_ptr<TKvActionObject> CreateActionByID(const TKvActions& ActionTypes,
                                                  std::string_view ID) {
  for (const auto& Type : ActionTypes)
    if (SameText(Type->ID, ID))
      return Type->Create();
  return nullptr;
}

std::unique_ptr<TKvActionObject> CreateActionByCaption(const TKvActions& ActionTypes,
                                                       std::string_view Caption) {
  if (TKvActionObject* Type = FindActionType(ActionTypes, Caption))
    return Type->Create();
  return nullptr;
}

TKvActionObject* FindActionType(const TKvActions& ActionTypes, std::string_view Caption) {
  for (const auto& Type : ActionTypes)
    if (SameText(Type->Caption, Caption))
      return Type.get();
  return nullptr;
}

std::unique_ptr<TKvActionObject> CloneAction(const TKvActionObject& Action) {
  std::unique_ptr<TKvActionObject> Clone = Action.Create();
  Clone->SetConfigString(Action.GetConfigString());
  return Clone;
}

void RunAction(TKvActionObject& Action) {
  TKvActionResult Outcome = arContinue;
  Action.Execute(Outcome);
}

void ExecuteActionByCaption(const TKvActions& ActionTypes, std::string_view Caption) {
  // The caption only selects a type; the new action runs with its constructor defaults and is
  // freed whether or not it ran.
  std::unique_ptr<TKvActionObject> Action = CreateActionByCaption(ActionTypes, Caption);
  if (Action && Action->CanRunDirectly)
    RunAction(*Action);
}
