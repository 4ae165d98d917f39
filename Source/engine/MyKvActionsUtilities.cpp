#include "engine/MyKvActionsUtilities.h"

#include <algorithm>
#include <utility>

#include "engine/MyQueryStr.h"

namespace {

// String resources
constexpr const char* SUtilities = "Utilities";
constexpr const char* SCloseApplication = "Close application";
constexpr const char* SRestartEvents = "Restart events";
constexpr const char* SPauseFor = "Pause for";
constexpr const char* SSeconds = "seconds";

constexpr const char* KeyAction = "Action";
constexpr const char* KeyPauseSeconds = "PauseSeconds";

// The editor's controls.
constexpr const char* UD_PauseSeconds = "UD_PauseSeconds";
constexpr const char* RB_CloseApplication = "RB_CloseApplication";
constexpr const char* RB_RestartEvents = "RB_RestartEvents";
constexpr const char* RB_Pause = "RB_Pause";

// The editor's longest pause; a longer one can only come from a settings text made elsewhere.
constexpr std::int32_t MaxPauseSeconds = 9999;

}  // namespace

TKvActionUtilities::TKvActionUtilities(const TKvContext& AContext)
    : TKvActionObject(AContext, "Utilities", SUtilities, false, false) {}

void TKvActionUtilities::SaveConfig(TQueryStr& Query) const {
  Query.WriteInteger(KeyAction, Action);
  Query.WriteInteger(KeyPauseSeconds, PauseSeconds);
}

void TKvActionUtilities::LoadConfig(const TQueryStr& Query) {
  Action = static_cast<std::uint8_t>(Query.ReadInteger(KeyAction));
  PauseSeconds = Query.ReadInteger(KeyPauseSeconds);
  UpdateTerminal();
}

std::string TKvActionUtilities::GetDescription() const {
  switch (Action) {
    case uaCloseApplication:
      return SCloseApplication;
    case uaRestartEvents:
      return SRestartEvents;
    case uaPause:
      return std::string(SPauseFor) + " " + std::to_string(PauseSeconds) + " " + SSeconds;
    default:
      return {};
  }
}

std::unique_ptr<TKvActionObject> TKvActionUtilities::Create() const {
  return std::make_unique<TKvActionUtilities>(Context);
}

void TKvActionUtilities::Execute(TKvActionResult& Outcome) {
  switch (Action) {
    case uaCloseApplication:
      Outcome = arExit;
      break;
    case uaRestartEvents:
      Outcome = arRestart;
      break;
    case uaPause:
      if (PauseSeconds > 0)
        Context.Platform.Clock.Sleep(
            static_cast<std::uint32_t>(std::min(PauseSeconds, MaxPauseSeconds)) * 1000u);
      break;
    default:
      break;
  }
}

void TKvActionUtilities::ConfigToEditor() {
  IKvEditor* E = Editor();
  if (!E)
    return;
  E->SetInt(UD_PauseSeconds, std::clamp<std::int32_t>(PauseSeconds, 0, MaxPauseSeconds));
  // The button to be ticked goes last, so clearing the others cannot undo it.
  const std::pair<const char*, bool> Buttons[] = {
      {RB_CloseApplication, Action == uaCloseApplication},
      {RB_RestartEvents, Action == uaRestartEvents},
      {RB_Pause, Action == uaPause},
  };
  for (const auto& [Name, Ticked] : Buttons)
    if (!Ticked)
      E->SetChecked(Name, false);
  for (const auto& [Name, Ticked] : Buttons)
    if (Ticked)
      E->SetChecked(Name, true);
}

void TKvActionUtilities::EditorToConfig() {
  IKvEditor* E = Editor();
  if (!E)
    return;
  PauseSeconds = E->GetInt(UD_PauseSeconds);
  if (E->GetChecked(RB_CloseApplication))
    Action = uaCloseApplication;
  else if (E->GetChecked(RB_RestartEvents))
    Action = uaRestartEvents;
  else if (E->GetChecked(RB_Pause))
    Action = uaPause;
  else
    Action = uaNone;
  UpdateTerminal();
}

void TKvActionUtilities::UpdateTerminal() {
  Terminal = Action == uaCloseApplication || Action == uaRestartEvents;
}
