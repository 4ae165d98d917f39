#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/MyKvEvents.h"
#include "system/MyTimerInactivity.h"

// Triggered while the user has not touched the keyboard or the mouse for Time seconds, counted
// from the event's Start at the earliest.
class TKvEventUserInactive : public TKvEventObject {
 public:
  explicit TKvEventUserInactive(const TKvContext& Context);
  ~TKvEventUserInactive() override;

  // Seconds; compared and shown as an unsigned number, so a negative value never triggers.
  std::int32_t Time = 600;
  // The idle meter of the current run; exists from Start to Stop.
  std::unique_ptr<TTimerInactivity> Inactivity;

  std::string GetStatus() const override;
  std::string GetDescription() const override;
  void Check() override;
  std::unique_ptr<TKvEventObject> Create() const override;
  // Raises when idle times cannot be read here at all (no X display with the screen-saver
  // extension), since the event would then never trigger while seeming to watch.
  void Start() override;
  std::vector<TKvField> Fields() override;
  void Stop() override;
};

// Triggered while the battery charge is below Percentage, optionally only while the machine
// runs on battery. A charge that cannot be told counts as low.
class TKvEventBatteryLow : public TKvEventObject {
 public:
  explicit TKvEventBatteryLow(const TKvContext& Context);

  // Start turns 0 or less into 1.
  std::int32_t Percentage = 1;
  bool OfflineOnly = false;

  std::string GetStatus() const override;
  std::string GetDescription() const override;
  void Check() override;
  std::unique_ptr<TKvEventObject> Create() const override;
  void Start() override;
  std::vector<TKvField> Fields() override;
  void Stop() override;
};
