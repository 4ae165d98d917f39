#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/MyKvItem.h"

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
// CanRunDirectly through the constructor. A type without settings lists no fields: its settings
// text is empty.
class TKvActionObject : public TKvItemObject {
 public:
  TKvActionObject(const TKvContext& Context, std::string ID, std::string Caption,
                  bool CanRunDirectly, bool Terminal = false);
  ~TKvActionObject() override;

  // May run at once with its default settings, outside a project. It, ID and Caption never
  // change, so other threads may read them while the registry exists.
  const bool CanRunDirectly;
  // Nothing can follow it, so it must be the last action of a project. A type may set it from
  // its settings.
  bool Terminal;

  // A new instance of the same type with the type's default settings.
  virtual std::unique_ptr<TKvActionObject> Create() const = 0;
  // Performs the action; sets Outcome only to ask for a cancel, restart or exit.
  virtual void Execute(TKvActionResult& Outcome) = 0;
};

// An action type that differs from its siblings only in constants: TBase does the work and is
// built from Type, and this supplies the virtual constructor.
template <class TBase, const auto& Type>
class TKvActionKind final : public TBase {
 public:
  explicit TKvActionKind(const TKvContext& Context) : TBase(Context, Type) {}
  std::unique_ptr<TKvActionObject> Create() const override {
    return std::make_unique<TKvActionKind>(this->Context);
  }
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
