#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/MyKvItem.h"
#include "system/MyTimer.h"

class TKvEventObject;

// A list of events; whoever holds it owns them. Handing a list over is a move.
using TKvEvents = std::vector<std::unique_ptr<TKvEventObject>>;

using TKvChangeEvent = std::function<void(TKvEventObject& Sender)>;

// A condition that is watched. Each type derives from this, sets its ID and Caption through the
// constructor, and reports what its Check finds through SetTriggered.
class TKvEventObject : public TKvItemObject {
 public:
  TKvEventObject(const TKvContext& Context, std::string ID, std::string Caption);
  ~TKvEventObject() override;

  // Disabled, 1000 ms, ticking into Check.
  TTimerEx Timer;
  // Assigned by whoever runs the event; told of every change of Triggered.
  TKvChangeEvent OnChange;
  // True between Start and Stop.
  bool Active = false;
  // True while the condition counts as met.
  bool Triggered = false;

  // The run-time status shown while the planner runs.
  virtual std::string GetStatus() const = 0;
  // Evaluates the condition; called on every tick of Timer.
  virtual void Check();
  // A new instance of the same type with the type's default settings.
  virtual std::unique_ptr<TKvEventObject> Create() const = 0;
  // Arms the monitoring, clears Triggered without a report and sets Active. Must accept being
  // called while already active. May raise with a text saying why the event cannot run.
  virtual void Start() = 0;
  // Disarms the monitoring and clears Active, without a report.
  virtual void Stop() = 0;

  // Reports a change of Triggered through OnChange; the same value again reports nothing.
  void SetTriggered(bool Value);
};

void AddEventToList(TKvEvents& List, std::unique_ptr<TKvEventObject> Event);
// Frees the events from first to last and leaves the list empty.
void FreeEventList(TKvEvents& List);

// Fills the registry with one prototype per event type, in the order the lists and menus show.
void RegisterEventTypes(TKvEvents& EventTypes, const TKvContext& Context);
// A new event with its type's default settings; none when no type has this ID (any case).
std::unique_ptr<TKvEventObject> CreateEventByID(const TKvEvents& EventTypes, std::string_view ID);
// The prototype itself whose Caption matches (any case), or none.
TKvEventObject* FindEventType(const TKvEvents& EventTypes, std::string_view Caption);
// A new, inactive instance with the same settings text and nothing else.
std::unique_ptr<TKvEventObject> CloneEvent(const TKvEventObject& Event);
