#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <thread>

#include "kit/Wait.h"

// What a Qt test does between two looks of WaitUntil: delivers what is queued (signals, timers,
// replies, deferred deletes), then sleeps a moment so the wait does not spin.
inline void ProcessEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Runs Handler on the next modal window as soon as it is open, from the event loop that the
// window's own loop runs.
inline void OnNextModal(std::function<void(QWidget*)> Handler) {
  auto* Timer = new QTimer(qApp);
  QObject::connect(Timer, &QTimer::timeout, [Timer, Handler = std::move(Handler)] {
    if (QWidget* Modal = QApplication::activeModalWidget()) {
      Timer->stop();
      Timer->deleteLater();
      Handler(Modal);
    }
  });
  Timer->start(10);
}
