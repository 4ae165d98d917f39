#pragma once

#include <functional>
#include <memory>

// SIGTERM, SIGHUP and SIGINT, turned into calls on the GUI thread. The handlers only write the
// signal's number into a pipe that the Qt event loop watches, so the program can end the way it
// ends on any other request. The signal mask is left alone: the programs the user runs from here
// inherit it and must still be stoppable with SIGTERM.
class TTerminationSignals {
 public:
  // Installs the handlers. OnSignal runs from the event loop (nested loops included), once per
  // signal received. Create on the GUI thread after the application object; one at a time.
  explicit TTerminationSignals(std::function<void(int Signal)> OnSignal);
  // Restores the dispositions found at construction.
  ~TTerminationSignals();
  TTerminationSignals(const TTerminationSignals&) = delete;
  TTerminationSignals& operator=(const TTerminationSignals&) = delete;

  // False when the pipe could not be made; the default dispositions then stay.
  bool Installed() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};

// How many termination signals the handlers have seen since the process started, whether or not
// their calls have run yet. Safe to read at any time.
int TerminationSignalCount();
