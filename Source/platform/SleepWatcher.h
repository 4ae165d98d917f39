#pragma once

#include <functional>
#include <memory>
#include <string>

// Tells when the machine is about to suspend or hibernate, and when it has woken up, as logind
// announces it on the system bus (PrepareForSleep). Only announcements from logind's own bus
// name count. While it lives it holds a delay inhibitor, so that the announcement of a suspend
// is handled before the machine sleeps: the inhibitor is let go once OnSleep(true) has returned
// and taken again after the wake-up.
class TSleepWatcher {
 public:
  // OnSleep(true) before sleeping, OnSleep(false) after waking; GUI thread, from the event loop.
  // Create on the GUI thread after the application object. Without a system bus or without
  // logind one line on stderr says so, and OnSleep is never called.
  explicit TSleepWatcher(std::function<void(bool Sleeping)> OnSleep);
  ~TSleepWatcher();
  TSleepWatcher(const TSleepWatcher&) = delete;
  TSleepWatcher& operator=(const TSleepWatcher&) = delete;

  // Subscribed to logind's announcements.
  bool Watching() const;
  // A delay inhibitor is held now (it arrives asynchronously after construction).
  bool HoldsInhibitor() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};
