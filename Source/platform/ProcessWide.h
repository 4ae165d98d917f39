#pragma once

#include <memory>
#include <mutex>

// The layers' one test seam: a facility is an interface with one process-wide implementation,
// the real one (which takes its roots, names and time-outs as options) until a test installs
// another and, when done, puts back the one it replaced. Get serves the caller that is done
// with it before the next Install (install on the thread that uses it); work that outlives the
// call, a thread above all, keeps what Share gave it, so an Install meanwhile never frees it.
template <class TInterface, class TDefault>
class TProcessWide {
 public:
  static TInterface& Get() { return *Share(); }
  static std::shared_ptr<TInterface> Share() {
    std::lock_guard<std::mutex> Hold(State().Lock);
    return State().Current;
  }
  // Installs Instance (nullptr: a new TDefault) and returns the one it replaces.
  static std::shared_ptr<TInterface> Install(std::shared_ptr<TInterface> Instance) {
    if (!Instance)
      Instance = std::make_shared<TDefault>();
    std::lock_guard<std::mutex> Hold(State().Lock);
    State().Current.swap(Instance);
    return Instance;
  }

 private:
  struct TState {
    std::mutex Lock;
    std::shared_ptr<TInterface> Current = std::make_shared<TDefault>();
  };
  static TState& State() {
    static TState Instance;
    return Instance;
  }
};
