#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/MyKvEvents.h"
#include "platform/Clock.h"

// Where a desktop event looks: whether the facility answers at all, and whether something of the
// given name is there now. The system's routines by default; tests put their own in place.
struct TKvDesktopProbe {
  std::function<bool()> Available;
  std::function<bool(const std::string& Name)> Exists;
  // True where the facility answers but sees only part of the desktop; may be empty.
  std::function<bool()> Partial = {};
};

// What the Window and Process events share: a level polled every Interval seconds, true while
// the probe's answer equals the wanted one.
class TKvEventDesktopPoll : public TKvEventObject {
 public:
  // Seconds; Start turns 0 or less into 1.
  std::int32_t Interval = 5;
  // The tick count of the last check; empty since Start.
  std::optional<std::uint32_t> LastCheck;

  TKvDesktopProbe Probe;

  std::string GetStatus() const override;
  // Raises when the probe's facility is missing, since every check would then find nothing.
  void Start() override;
  void Stop() override;

 protected:
  TKvEventDesktopPoll(const TKvContext& Context, std::string ID, std::string Caption,
                      TKvDesktopProbe Probe, std::string MissingError);
  // One check: the probe for Name, triggered when its answer equals Wanted. A probe that raises
  // leaves the triggered state as it was.
  void Poll(const std::string& Name, bool Wanted);
  // The interval: shown within the editor's up-down range, read from the up-down.
  TKvField IntervalField();

 private:
  std::string MissingError;
};

// Triggered while a top-level window with the title (or one matching the mask) exists, or while
// none does.
class TKvEventWindow : public TKvEventDesktopPoll {
 public:
  explicit TKvEventWindow(const TKvContext& Context);

  // True: triggered while such a window exists; False: while none does.
  bool Opens = true;
  // A title, or a mask when it holds "*" or "?".
  std::string Title;

  std::string GetDescription() const override;
  // Raises also where only part of the windows can be seen.
  void Start() override;
  void Stop() override;
  // Raises the mask error for an invalid mask.
  void Check() override;
  std::unique_ptr<TKvEventObject> Create() const override;
  std::vector<TKvField> Fields() override;

  // The window routines of the system.
  static TKvDesktopProbe SystemProbe();

 private:
  // Held while the event runs: the window routines follow the server instead of reading anew.
  std::shared_ptr<void> Watch;
};

// Triggered while a process with the executable name runs, or while none does.
class TKvEventProcess : public TKvEventDesktopPoll {
 public:
  explicit TKvEventProcess(const TKvContext& Context);

  // True: triggered while such a process runs; False: while none does.
  bool Starts = true;
  // The executable's file name, compared without regard to case.
  std::string ProcessName;

  std::string GetDescription() const override;
  void Check() override;
  std::unique_ptr<TKvEventObject> Create() const override;
  std::vector<TKvField> Fields() override;

  // The process routines of the system, read once per tick of Clock.
  static TKvDesktopProbe SystemProbe(IClock& Clock);
};
