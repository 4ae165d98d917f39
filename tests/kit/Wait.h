#pragma once

#include <chrono>
#include <functional>

// Looks at Done until it holds or Limit has passed, and looks once more at the end. Between two
// looks Between runs; by default the wait sleeps a few milliseconds. For what takes real time
// (children, threads, servers, buses): tests on the fake loop run its virtual time instead.
// Qt tests pass ProcessEvents (kit/QtWait.h) so that signals, timers and replies arrive.
bool WaitUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit,
               const std::function<void()>& Between = {});
