#pragma once

#include "platform/Clock.h"
#include "platform/ExceptionReporter.h"
#include "platform/MessageLoop.h"

// What the program's objects reach the platform through: the Qt loop and system clock in the
// program, the fake loop with virtual time in tests.
struct TContext {
  IMessageLoop& Loop;
  IClock& Clock;
  IExceptionReporter& Reporter;
};
