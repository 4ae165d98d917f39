#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/MyKvContext.h"
#include "engine/MyKvEditor.h"

class TQueryStr;
class TKvActionObject;

// What an action hands back; the caller sets arContinue before each call.
enum TKvActionResult : std::uint8_t {
  arContinue = 0,  // go on with the next action
  arCancel = 1,    // skip the remaining actions and stop
  arRestart = 2,   // stop, then start the events again
  arExit = 3,      // stop, then close the program
};

// A list of actions; whoever holds it owns them. Handing a list over is a move.
using TKvActions = std::vector<std::unique_ptr<TKvActionObject>>;

// An operation that is carried out. Each type derives from this and sets ID, Caption and
// CanRunDirectly through the constructor.
class TKvActionObject {
 public:
  TKvActionObject(const TKvContext& Context, std::string ID, std::string Caption,
                  bool CanRunDirectly, bool Terminal = false);
  virtual ~TKvActionObject();
  TKvActionObject(const TKvActionObject&) = delete;
  TKvActionObject& operator=(const TKvActionObject&) = delete;

  // The type key of preset files and the display name. These and CanRunDirectly never change,
  // so other threads may read them while the registry exists.
  const std::string ID;
  const std::string Caption;
  // May run at once with its default settings, outside a project.
  const bool CanRunDirectly;
  // Nothing can follow it, so it must be the last action of a project. A type may set it from
  // its settings.
  bool Terminal;

  // The types without settings keep these: their settings text is empty.
  virtual void SaveConfig(TQueryStr& Query) const;
  virtual void LoadConfig(const TQueryStr& Query);
  virtual std::string GetDescription() const;
  // A new instance of the same type with the type's default settings.
  virtual std::unique_ptr<TKvActionObject> Create() const = 0;
  // Performs the action; sets Outcome only to ask for a cancel, restart or exit.
  virtual void Execute(TKvActionResult& Outcome) = 0;
  virtual void ConfigToEditor();
  virtual void EditorToConfig();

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

void AddActionToList(TKvActions& List, std::unique_ptr<TKvActionObject> Action);
// Frees the actions from first to last and leaves the list empty.
void FreeActionList(TKvActions& List);

// Fills the registry with one prototype per action type, in the order the lists and menus show.
void RegisterActionTypes(TKvActions& ActionTypes, const TKvContext& Context);
// A new action with its type's default settings; none when no type has this ID (any case).
std::unique_ptr<TKvActionObject> CreateActionByID(const TKvActions& ActionTypes,
                                                  std::string_view ID);
// As CreateActionByID, matching the Caption.
std::unique_ptr<TKvActionObject> CreateActionByCaption(const TKvActions& ActionTypes,
                                                       std::string_view Caption);
// The prototype itself whose Caption matches (any case), or none.
TKvActionObject* FindActionType(const TKvActions& ActionTypes, std::string_view Caption);
// A new instance with the same settings text and nothing else.
std::unique_ptr<TKvActionObject> CloneAction(const TKvActionObject& Action);
// Executes the action outside a project: there is nothing to cancel, restart or exit.
void RunAction(TKvActionObject& Action);
// Outside input (command line, web) picks a type by caption only. A new action of that type runs
// with its defaults when the type may run directly; otherwise nothing happens.
void ExecuteActionByCaption(const TKvActions& ActionTypes, std::string_view Caption);
