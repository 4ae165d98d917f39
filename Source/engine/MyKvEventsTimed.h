#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/MyKvEvents.h"

// Triggers once, a set number of seconds after it was started, and stays triggered until the next
// Start.
class TKvEventCountdown : public TKvEventObject {
 public:
  explicit TKvEventCountdown(const TKvContext& Context);

  // Seconds; Start turns 0 or less into 1.
  std::int32_t Time = 600;

  std::string GetStatus() const override;
  std::string GetDescription() const override;
  void Check() override;
  std::unique_ptr<TKvEventObject> Create() const override;
  void Start() override;
  void Stop() override;
  std::vector<TKvField> Fields() override;

 private:
  // Arms the timer for what remains, at most one timer period.
  void Arm();
  // Milliseconds still to go, counted from ArmTick; 64 bits, so a countdown longer than a timer
  // period or the tick count's wrap still ends at its time and never before.
  std::int64_t Remaining = 0;
  std::uint32_t ArmTick = 0;
};

// Triggers once, at the next occurrence of a time of day, and stays triggered until the next
// Start.
class TKvEventOnTime : public TKvEventObject {
 public:
  explicit TKvEventOnTime(const TKvContext& Context);

  static constexpr std::int64_t MsPerDay = 86400000;

  // Local wall-clock time in milliseconds since 1899-12-30 00:00. Between runs a time of day
  // (below MsPerDay); Start replaces it with the moment of the next occurrence.
  std::int64_t Time = 0;

  void SaveConfig(TQueryStr& Query) const override;
  void LoadConfig(const TQueryStr& Query) override;
  std::string GetStatus() const override;
  std::string GetDescription() const override;
  void Check() override;
  std::unique_ptr<TKvEventObject> Create() const override;
  void Start() override;
  void Stop() override;
  void ConfigToEditor() override;
  void EditorToConfig() override;

  // A time of day in milliseconds; raises a conversion error for hours above 23, minutes or
  // seconds above 59, milliseconds above 999 or any negative part.
  static std::int64_t EncodeTime(int Hours, int Mins, int Secs, int Ms);

 private:
  std::int64_t NowMs() const;
};
