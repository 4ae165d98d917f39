#pragma once

#include <cstdint>
#include <string>

#include "engine/MyKvEvents.h"

// What CPU Usage and Network Usage share: one sample a second against a threshold, triggered
// while the condition has held for Seconds consecutive samples.
class TKvEventSampledThreshold : public TKvEventObject {
 public:
  // The threshold: percent (CPU Usage) or KB/s (Network Usage).
  std::int32_t Usage = 5;
  // Consecutive samples needed; Start turns a negative value into 1, 0 stays.
  std::int32_t Seconds = 10;
  // Consecutive samples so far in which the condition held.
  std::int32_t Counter = 0;

  void Stop() override;

 protected:
  using TKvEventObject::TKvEventObject;

  // Counts from 0 again and arms the one-second sampling; a type's Start calls it after its own
  // first sample.
  void StartSampling();
  // One sample: counted when the condition held, the count starts over when not; reports
  // whether the count has reached Seconds.
  void CountSample(bool Held);
};
