#include "engine/MyKvEventsSampled.h"

#include <cstdint>

void TKvEventSampledThreshold::StartSampling() {
  Counter = 0;
  if (Seconds < 0) {
    Seconds = 1;
  }
  Timer.SetInterval(1000);
  Timer.SetEnabled(true);
  Triggered = false;
  Active = true;
}

void TKvEventSampledThreshold::Stop() {
  Timer.SetEnabled(false);
  Active = false;
}

void TKvEventSampledThreshold::CountSample(bool Held) {
  if (Held) {
    if (Counter < INT32_MAX) {
      ++Counter;
    }
  } else {
    Counter = 0;
  }
  SetTriggered(Counter >= Seconds);
}
