#pragma once

#include "kit/FakeMessageLoop.h"
#include "kit/RecordingReporter.h"
#include "platform/Context.h"

// The platform of a test: the fake loop with virtual time as loop and clock, errors recorded.
struct TFakeContext {
  TRecordingReporter Reporter;
  TFakeMessageLoop Loop{&Reporter};
  TContext Context{Loop, Loop, Reporter};
};
