#include "engine/MyKvActionsUtilities.h"

#include <algorithm>
#include <utility>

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

std::vector<TKvField> TKvActionUtilities::Fields() {
  return {
      TKvField::Choice(KeyAction, Action,
                       {{uaCloseApplication, RB_CloseApplication},
                        {uaRestartEvents, RB_RestartEvents},
                        {uaPause, RB_Pause}},
                       std::uint8_t{uaNone}),
      TKvField::UpDown(KeyPauseSeconds, PauseSeconds, UD_PauseSeconds).Limits(0, MaxPauseSeconds)};
}

void TKvActionUtilities::LoadConfig(const TQueryStr& Query) {
  TKvActionObject::LoadConfig(Query);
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

void TKvActionUtilities::EditorToConfig() {
  TKvActionObject::EditorToConfig();
  UpdateTerminal();
}

void TKvActionUtilities::UpdateTerminal() {
  Terminal = Action == uaCloseApplication || Action == uaRestartEvents;
}
