#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/MyKvActions.h"
#include "engine/MyKvContext.h"
#include "engine/MyKvEditor.h"
#include "engine/MyKvEvents.h"
#include "engine/MyPlanner.h"

// What fake items share with a test: a journal of what they did, the conditions their checks
// report, and scripts their actions run while "a modal window is open".
struct TFakeWorld {
  // "start A", "stop A", "exec X", "free A", ... in the order they happened.
  std::vector<std::string> Journal;
  // The level each fake event's Check reports, by the event's Name; missing means false.
  std::map<std::string, bool> Conditions;
  // Run inside the Execute of the fake action with that Name.
  std::map<std::string, std::function<void()>> During;
  int LiveEvents = 0;
  int LiveActions = 0;
  int EventsCreated = 0;
  int ActionsCreated = 0;

  // How many journal lines equal Line.
  int Count(const std::string& Line) const;
  // The journal joined by ", ", then emptied.
  std::string Take();
};

// A fake event type. Settings: Name (text), Interval (ms, 0 keeps 1000), OneShot (stops itself
// before reporting True, as the timed types do), StartError (Start raises this text).
class TFakeEvent : public TKvEventObject {
 public:
  TFakeEvent(const TKvContext& Context, TFakeWorld& World, std::string ID = "FakeEvent",
             std::string Caption = "Fake Event");
  ~TFakeEvent() override;

  std::string Name;
  int Interval = 1000;
  bool OneShot = false;
  std::string StartError;

  void SaveConfig(TQueryStr& Query) const override;
  void LoadConfig(const TQueryStr& Query) override;
  std::string GetStatus() const override { return "watching " + Name; }
  std::string GetDescription() const override { return "fake " + Name; }
  void Check() override;
  std::unique_ptr<TKvEventObject> Create() const override;
  void Start() override;
  void Stop() override;
  // The name travels through the editor's "Edit_Name".
  void ConfigToEditor() override;
  void EditorToConfig() override;

  bool HasEditor() { return Editor() != nullptr; }

 private:
  TFakeWorld& World;
};

// A fake action type. Settings: Name (text), Outcome (the TKvActionResult it hands back),
// Error (Execute raises this text after running its script).
class TFakeAction : public TKvActionObject {
 public:
  TFakeAction(const TKvContext& Context, TFakeWorld& World, std::string ID = "FakeAction",
              std::string Caption = "Fake Action", bool CanRunDirectly = true,
              bool Terminal = false);
  ~TFakeAction() override;

  std::string Name;
  int Outcome = arContinue;
  std::string Error;

  void SaveConfig(TQueryStr& Query) const override;
  void LoadConfig(const TQueryStr& Query) override;
  std::string GetDescription() const override { return "fake " + Name; }
  std::unique_ptr<TKvActionObject> Create() const override;
  void Execute(TKvActionResult& Result) override;

 private:
  TFakeWorld& World;
};

// A fake editor window: named controls in maps, and where it is docked.
class TFakeEditor : public IKvEditor {
 public:
  int GetInt(const std::string& Control) const override;
  void SetInt(const std::string& Control, int Value) override { Ints[Control] = Value; }
  std::string GetText(const std::string& Control) const override;
  void SetText(const std::string& Control, const std::string& Value) override {
    Texts[Control] = Value;
  }
  bool GetChecked(const std::string& Control) const override;
  void SetChecked(const std::string& Control, bool Value) override { Checks[Control] = Value; }
  std::vector<std::string> GetItems(const std::string& Control) const override;
  void SetItems(const std::string& Control, const std::vector<std::string>& Value) override {
    Items[Control] = Value;
  }
  void Dock(void* HostBox) override {
    Host = HostBox;
    Visible = true;
  }
  void Undock() override {
    Host = nullptr;
    Visible = false;
  }
  bool IsVisible() const override { return Visible; }

  std::map<std::string, int> Ints;
  std::map<std::string, std::string> Texts;
  std::map<std::string, bool> Checks;
  std::map<std::string, std::vector<std::string>> Items;
  void* Host = nullptr;
  bool Visible = false;
};

// An editor factory that makes fake editors for the type IDs it is given.
class TFakeEditors {
 public:
  void Add(const std::string& TypeID);
  TKvEditorFactory Factory;
  // Every editor made, in order; owned by the items that asked for them.
  std::vector<TFakeEditor*> Created;
};

// The modal windows of the actions, scripted. Each script runs while its window "is open".
class TFakeUiPort : public IKvUiPort {
 public:
  void ShowAlarm() override;
  TKvMessageChoice ShowMessage(const TKvMessageRequest& Request) override;

  std::function<void()> OnAlarm;
  std::function<TKvMessageChoice(const TKvMessageRequest&)> OnMessage;
  int Alarms = 0;
  std::vector<TKvMessageRequest> Messages;
};

// The project a main window would hand over: a logic and rows of items, cloned at each prepare.
struct TFakeProject {
  TKvLogic Logic = lgAll;
  TKvEvents Events;
  TKvActions Actions;
};

// Assigns all six planner callbacks and records them: P OnPrepare, S OnStarted, T OnStopped,
// F OnFinished, X OnExit, W(text) and E(text) the warnings and errors. OnPrepare fills the planner
// as the main window does: Clear, SetLogic, SetActions and SetEvents with clones of the rows.
class TPlannerRecorder {
 public:
  TPlannerRecorder(TKvPlanner& Planner, TFakeProject& Project);

  std::vector<std::string> Calls;
  // Runs after each call is recorded, with the call's letter (W and E without the text).
  std::function<void(const std::string& Call)> Hook;

  // The calls joined by ", ", then emptied.
  std::string Take();

 private:
  void Record(const std::string& Call, const std::string& Letter);

  TKvPlanner& Planner;
  TFakeProject& Project;
};
