#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/MyKvActions.h"
#include "system/MyModulesPower.h"

// The actions on the user's logon and the machine's power state. None of them touches the
// outcome, and a request the system refuses or cannot carry out is silent: the run goes on.

// What Shutdown, Reboot and Logoff differ in.
struct TKvExitWindowsType {
  const char* ID;
  const char* Caption;
  // The request to the system, without the force flag.
  std::uint32_t Flags;
};

// Ends the session, or the machine's run: the one class behind Shutdown, Reboot and Logoff.
// Terminal.
class TKvActionExitWindows : public TKvActionObject {
 public:
  // Close applications without asking them.
  bool Force = false;

  std::string GetDescription() const override;
  void Execute(TKvActionResult& Outcome) override;
  std::vector<TKvField> Fields() override;

 protected:
  TKvActionExitWindows(const TKvContext& Context, const TKvExitWindowsType& Type);

 private:
  const std::uint32_t Flags;
};

inline constexpr TKvExitWindowsType ShutdownType{"Shutdown", "Shutdown",
                                                 EWX_SHUTDOWN | EWX_POWEROFF};
inline constexpr TKvExitWindowsType RebootType{"Reboot", "Reboot", EWX_REBOOT};
inline constexpr TKvExitWindowsType LogoffType{"Logoff", "Logoff", EWX_LOGOFF};

// Shuts the machine down and switches the power off.
using TKvActionShutdown = TKvActionKind<TKvActionExitWindows, ShutdownType>;
// Restarts the machine.
using TKvActionReboot = TKvActionKind<TKvActionExitWindows, RebootType>;
// Ends the session the program runs in.
using TKvActionLogoff = TKvActionKind<TKvActionExitWindows, LogoffType>;

// Locks the session. No settings, no editor.
class TKvActionLock : public TKvActionObject {
 public:
  explicit TKvActionLock(const TKvContext& Context);

  std::unique_ptr<TKvActionObject> Create() const override;
  void Execute(TKvActionResult& Outcome) override;
};

// What Sleep and Hibernate differ in.
struct TKvSuspendType {
  const char* ID;
  const char* Caption;
  // To disk rather than to memory.
  bool Hibernate;
};

// Suspends the machine: the one class behind Sleep and Hibernate.
class TKvActionSuspend : public TKvActionObject {
 public:
  // A critical suspend: applications are not asked.
  bool Force = false;
  bool DisableWakeEvent = false;

  std::string GetDescription() const override;
  void Execute(TKvActionResult& Outcome) override;
  std::vector<TKvField> Fields() override;

 protected:
  TKvActionSuspend(const TKvContext& Context, const TKvSuspendType& Type);

 private:
  const bool Hibernate;
};

inline constexpr TKvSuspendType SleepType{"Sleep", "Sleep", false};
inline constexpr TKvSuspendType HibernateType{"Hibernate", "Hibernate", true};

// Suspends the machine to memory.
using TKvActionSleep = TKvActionKind<TKvActionSuspend, SleepType>;
// Suspends the machine to disk.
using TKvActionHibernate = TKvActionKind<TKvActionSuspend, HibernateType>;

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

  std::string GetDescription() const override;
  std::unique_ptr<TKvActionObject> Create() const override;
  std::vector<TKvField> Fields() override;
  void Execute(TKvActionResult& Outcome) override;
};
