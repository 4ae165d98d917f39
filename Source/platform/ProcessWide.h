#pragma once

#include <memory>

// The layers' one test seam: a facility is an interface with one process-wide implementation,
// the real one (which takes its roots, names and time-outs as options) until a test installs
// another and, when done, puts back the one it replaced. Install on the thread that uses it.
template <class TInterface, class TDefault>
class TProcessWide {
 public:
  static TInterface& Get() { return *Slot(); }
  // Installs Instance (nullptr: a new TDefault) and returns the one it replaces.
  static std::unique_ptr<TInterface> Install(std::unique_ptr<TInterface> Instance) {
    if (!Instance)
      Instance = std::make_unique<TDefault>();
    Slot().swap(Instance);
    return Instance;
  }

 private:
  static std::unique_ptr<TInterface>& Slot() {
    static std::unique_ptr<TInterface> Current = std::make_unique<TDefault>();
    return Current;
  }
};
