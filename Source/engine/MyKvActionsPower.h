#pragma once

#include <memory>
#include <string>

#include "engine/MyKvActions.h"

// The actions on the user's logon and the machine's power state. None of them touches the
// outcome, and a request the system refuses or cannot carry out is silent: the run goes on.

// Shuts the machine down and switches the power off. Terminal.
class TKvActionShutdown : public TKvActionObject {
 public:
  explicit TKvActionShutdown(const TKvContext& Context);

  // Close applications without asking them.
  bool Force = false;

  void SaveConfig(TQueryStr& Query) const override;
  void LoadConfig(const TQueryStr& Query) override;
  std::string GetDescription() const override;
  std::unique_ptr<TKvActionObject> Create() const override;
  void Execute(TKvActionResult& Outcome) override;
  void ConfigToEditor() override;
  void EditorToConfig() override;
};

// Restarts the machine. Terminal.
class TKvActionReboot : public TKvActionObject {
 public:
  explicit TKvActionReboot(const TKvContext& Context);

  bool Force = false;

  void SaveConfig(TQueryStr& Query) const override;
  void LoadConfig(const TQueryStr& Query) override;
  std::string GetDescription() const override;
  std::unique_ptr<TKvActionObject> Create() const override;
  void Execute(TKvActionResult& Outcome) override;
  void ConfigToEditor() override;
  void EditorToConfig() override;
};

// Ends the session the program runs in. Terminal.
class TKvActionLogoff : public TKvActionObject {
 public:
  explicit TKvActionLogoff(const TKvContext& Context);

  bool Force = false;

  void SaveConfig(TQueryStr& Query) const override;
  void LoadConfig(const TQueryStr& Query) override;
  std::string GetDescription() const override;
  std::unique_ptr<TKvActionObject> Create() const override;
  void Execute(TKvActionResult& Outcome) override;
  void ConfigToEditor() override;
  void EditorToConfig() override;
};

// Locks the session. No settings, no editor.
class TKvActionLock : public TKvActionObject {
 public:
  explicit TKvActionLock(const TKvContext& Context);

  std::unique_ptr<TKvActionObject> Create() const override;
  void Execute(TKvActionResult& Outcome) override;
};

// Suspends the machine to memory.
class TKvActionSleep : public TKvActionObject {
 public:
  explicit TKvActionSleep(const TKvContext& Context);

  // A critical suspend: applications are not asked.
  bool Force = false;
  bool DisableWakeEvent = false;

  void SaveConfig(TQueryStr& Query) const override;
  void LoadConfig(const TQueryStr& Query) override;
  std::string GetDescription() const override;
  std::unique_ptr<TKvActionObject> Create() const override;
  void Execute(TKvActionResult& Outcome) override;
  void ConfigToEditor() override;
  void EditorToConfig() override;
};

// Suspends the machine to disk.
class TKvActionHibernate : public TKvActionObject {
 public:
  explicit TKvActionHibernate(const TKvContext& Context);

  bool Force = false;
  bool DisableWakeEvent = false;

  void SaveConfig(TQueryStr& Query) const override;
  void LoadConfig(const TQueryStr& Query) override;
  std::string GetDescription() const override;
  std::unique_ptr<TKvActionObject> Create() const override;
  void Execute(TKvActionResult& Outcome) override;
  void ConfigToEditor() override;
  void EditorToConfig() override;
};

// Switches the display off after a short pause. No settings, no editor.
class TKvActionMonitor : public TKvActionObject {
 public:
  explicit TKvActionMonitor(const TKvContext& Context);

  std::unique_ptr<TKvActionObject> Create() const override;
  void Execute(TKvActionResult& Outcome) override;
};

// Starts the desktop's screen saver, or a screen-saver program of the user's choice drawing on
// the root window, after a short pause.
class TKvActionScreenSaver : public TKvActionObject {
 public:
  explicit TKvActionScreenSaver(const TKvContext& Context);

  // Run CustomPath instead of the desktop's screen saver.
  bool UseCustom = false;
  // Kept, saved and loaded also while UseCustom is false.
  std::string CustomPath;

  void SaveConfig(TQueryStr& Query) const override;
  void LoadConfig(const TQueryStr& Query) override;
  std::string GetDescription() const override;
  std::unique_ptr<TKvActionObject> Create() const override;
  void Execute(TKvActionResult& Outcome) override;
  void ConfigToEditor() override;
  void EditorToConfig() override;
};
