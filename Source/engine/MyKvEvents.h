#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/MyKvContext.h"
#include "engine/MyKvEditor.h"
#include "system/MyTimer.h"

class TQueryStr;
class TKvEventObject;

// A list of events; whoever holds it owns them. Handing a list over is a move.
using TKvEvents = std::vector<std::unique_ptr<TKvEventObject>>;

using TKvChangeEvent = std::function<void(TKvEventObject& Sender)>;

// A condition that is watched. Each type derives from this, sets its ID and Caption through the
// constructor, and reports what its Check finds through SetTriggered.
class TKvEventObject {
 public:
  TKvEventObject(const TKvContext& Context, std::string ID, std::string Caption);
  virtual ~TKvEventObject();
  TKvEventObject(const TKvEventObject&) = delete;
  TKvEventObject& operator=(const TKvEventObject&) = delete;

  // The type key of preset files and the display name; fixed for the object's life.
  const std::string ID;
  const std::string Caption;
  // Disabled, 1000 ms, ticking into Check.
  TTimerEx Timer;
  // Assigned by whoever runs the event; told of every change of Triggered.
  TKvChangeEvent OnChange;
  // True between Start and Stop.
  bool Active = false;
  // True while the condition counts as met.
  bool Triggered = false;

  // Writes the type's settings keys in the type's fixed order.
  virtual void SaveConfig(TQueryStr& Query) const = 0;
  // A missing key reads as the codec's empty value, not as the constructor's default.
  virtual void LoadConfig(const TQueryStr& Query) = 0;
  // The run-time status shown while the planner runs.
  virtual std::string GetStatus() const = 0;
  // A one-line summary of the settings.
  virtual std::string GetDescription() const;
  // Evaluates the condition; called on every tick of Timer.
  virtual void Check();
  // A new instance of the same type with the type's default settings.
  virtual std::unique_ptr<TKvEventObject> Create() const = 0;
  // Arms the monitoring, clears Triggered without a report and sets Active. Must accept being
  // called while already active. May raise with a text saying why the event cannot run.
  virtual void Start() = 0;
  // Disarms the monitoring and clears Active, without a report.
  virtual void Stop() = 0;
  virtual void ConfigToEditor() = 0;
  virtual void EditorToConfig() = 0;

  // Reports a change of Triggered through OnChange; the same value again reports nothing.
  void SetTriggered(bool Value);
  std::string GetConfigString() const;
  // A text the codec rejects raises before anything is loaded, so the settings stay as they were.
  void SetConfigString(const std::string& Text);
  // Docks the editor window into a host box of a dialog; nothing when the type has none.
  void ShowEditor(void* HostBox);
  void HideEditor();
  bool EditorVisible() const;

 protected:
  // The editor window, created on first use; none when no editor is registered for the type.
  IKvEditor* Editor();

  const TKvContext& Context;

 private:
  std::unique_ptr<IKvEditor> FEditor;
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
