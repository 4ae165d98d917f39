#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/MyKvEvents.h"
#include "engine/MyKvEventsSampled.h"

// Triggered while no media player is playing (or paused), checked every Seconds seconds.
class TKvEventWinampStops : public TKvEventObject {
 public:
  explicit TKvEventWinampStops(const TKvContext& Context);

  // The polling period; Start turns 0 or less into 1.
  std::int32_t Seconds = 10;

  std::string GetStatus() const override;
  std::string GetDescription() const override;
  void Check() override;
  std::unique_ptr<TKvEventObject> Create() const override;
  // Raises when there is no session bus to ask, since every check would then read "stopped".
  void Start() override;
  std::vector<TKvField> Fields() override;
  void Stop() override;
};

// Triggered while the processor load has stayed above (or below) Usage for Seconds consecutive
// one-second checks.
class TKvEventCPUUsage : public TKvEventSampledThreshold {
 public:
  explicit TKvEventCPUUsage(const TKvContext& Context);

  // True: above Usage; False: below.
  bool Above = false;
  // Percent measured at the last check; kept across Stop and Start.
  std::int32_t CurrentUsage = 0;

  std::string GetStatus() const override;
  std::string GetDescription() const override;
  void Check() override;
  std::unique_ptr<TKvEventObject> Create() const override;
  std::vector<TKvField> Fields() override;
  // Takes the first processor sample, which may raise the sampler's error.
  void Start() override;
};
