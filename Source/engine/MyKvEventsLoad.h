#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/MyKvEvents.h"

// Triggered while no media player is playing (or paused), checked every Seconds seconds.
class TKvEventWinampStops : public TKvEventObject {
 public:
  explicit TKvEventWinampStops(const TKvContext& Context);

  // The polling period; Start turns 0 or less into 1.
  std::int32_t Seconds = 10;

  void SaveConfig(TQueryStr& Query) const override;
  void LoadConfig(const TQueryStr& Query) override;
  std::string GetStatus() const override;
  std::string GetDescription() const override;
  void Check() override;
  std::unique_ptr<TKvEventObject> Create() const override;
  // Raises when there is no session bus to ask, since every check would then read "stopped".
  void Start() override;
  void Stop() override;
  void ConfigToEditor() override;
  void EditorToConfig() override;
};

// Triggered while the processor load has stayed above (or below) Usage for Seconds consecutive
// one-second checks.
class TKvEventCPUUsage : public TKvEventObject {
 public:
  explicit TKvEventCPUUsage(const TKvContext& Context);

  // True: above Usage; False: below.
  bool Above = false;
  // Percent measured at the last check; kept across Stop and Start.
  std::int32_t CurrentUsage = 0;
  // Percent.
  std::int32_t Usage = 5;
  // Consecutive checks needed; Start turns a negative value into 1, 0 stays.
  std::int32_t Seconds = 10;
  // Consecutive checks so far in which the condition held.
  std::int32_t Counter = 0;

  void SaveConfig(TQueryStr& Query) const override;
  void LoadConfig(const TQueryStr& Query) override;
  std::string GetStatus() const override;
  std::string GetDescription() const override;
  void Check() override;
  std::unique_ptr<TKvEventObject> Create() const override;
  // Takes the first processor sample, which may raise the sampler's error.
  void Start() override;
  void Stop() override;
  void ConfigToEditor() override;
  void EditorToConfig() override;
};
