#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/MyKvActions.h"

// What the Utilities action does; the number is what is stored.
enum TKvUtilityAction : std::uint8_t {
  uaNone = 0,
  uaCloseApplication = 1,
  uaRestartEvents = 2,
  uaPause = 3,
};

// Steers the run itself: closes the program, restarts the events, or pauses before the next
// action. Set to close or to restart it must be the last action of a project.
class TKvActionUtilities : public TKvActionObject {
 public:
  explicit TKvActionUtilities(const TKvContext& Context);

  // Any byte: a number outside the four values does nothing.
  std::uint8_t Action = uaNone;
  // Used by uaPause only. 0 or less: no pause; longer than the editor allows: its longest.
  std::int32_t PauseSeconds = 10;

  std::string GetDescription() const override;
  std::unique_ptr<TKvActionObject> Create() const override;
  // The pause blocks the calling thread: nothing is handled meanwhile, and it cannot be cut short.
  void Execute(TKvActionResult& Outcome) override;
  // Both keep Terminal in step with the action.
  void LoadConfig(const TQueryStr& Query) override;
  void EditorToConfig() override;
  std::vector<TKvField> Fields() override;
  // Terminal exactly when set to close the program or to restart the events.
  void UpdateTerminal();
};
