#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

#include <chrono>
#include <thread>

#include "kit/Wait.h"

// What a Qt test does between two looks of WaitUntil: delivers what is queued (signals, timers,
// replies, deferred deletes), then sleeps a moment so the wait does not spin.
inline void ProcessEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
