#pragma once

#include "engine/MyKvActions.h"
#include "engine/MyKvEvents.h"
#include "engine/MyPlanner.h"

// The project as the main window holds it: the selected logic and the rows of its event and
// action lists. Presets reach the project only through this; the main window implements it.
// GUI thread only.
class IKvProjectHost {
 public:
  virtual ~IKvProjectHost() = default;

  // The selected logic.
  virtual TKvLogic GetLogic() const = 0;
  // Selects a logic. Raises Exception "Unknown logic selected: %d" (the number in decimal) when
  // Value is none of the four, before anything changes.
  virtual void SetLogic(TKvLogic Value) = 0;
  // New clones of every row, in list order; the caller owns them.
  virtual TKvEvents GetEvents() const = 0;
  virtual TKvActions GetActions() const = 0;
  // Replace every row of the list by rows made from the objects, copying their caption,
  // description and settings text. The objects stay with the caller.
  virtual void SetEvents(const TKvEvents& Events) = 0;
  virtual void SetActions(const TKvActions& Actions) = 0;
};
