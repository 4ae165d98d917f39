#pragma once

#include <memory>
#include <type_traits>
#include <utility>

// For tests: installs Instance through a facility's setter for the scope's life, then puts
// back the one it replaced.
template <class TInterface>
class TProcessWideScope {
 public:
  using TSetter = std::shared_ptr<TInterface> (*)(std::shared_ptr<TInterface>);
  TProcessWideScope(TSetter ASet, std::type_identity_t<std::shared_ptr<TInterface>> Instance)
      : Set(ASet), Previous(Set(std::move(Instance))) {}
  ~TProcessWideScope() { Set(std::move(Previous)); }
  TProcessWideScope(const TProcessWideScope&) = delete;
  TProcessWideScope& operator=(const TProcessWideScope&) = delete;

 private:
  TSetter Set;
  std::shared_ptr<TInterface> Previous;
};
