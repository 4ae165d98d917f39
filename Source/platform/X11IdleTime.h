#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// How long the user has not touched the keyboard or the mouse.
class IIdleTimeSource {
 public:
  virtual ~IIdleTimeSource() = default;
  // True when idle times can be read here at all.
  virtual bool Available() = 0;
  // Milliseconds since the last keyboard or mouse input; nullopt when this reading fails.
  virtual std::optional<std::uint32_t> IdleMs() = 0;
};

// The X server's screen-saver extension, on one connection kept open from the first use (a
// server that loses its last client resets its idle counter, so short-lived connections would
// keep reading about zero). Under a Wayland session the X server only sees input sent to X
// programs, so there the source counts as absent. A lost server never ends the program; the
// next call connects afresh.
class TX11IdleTime final : public IIdleTimeSource {
 public:
  // Empty: $DISPLAY at the time of first use.
  explicit TX11IdleTime(std::string DisplayName = {});
  ~TX11IdleTime() override;
  TX11IdleTime(const TX11IdleTime&) = delete;
  TX11IdleTime& operator=(const TX11IdleTime&) = delete;

  bool Available() override;
  std::optional<std::uint32_t> IdleMs() override;

 private:
  struct TImpl;
  std::mutex Lock;
  std::unique_ptr<TImpl> Impl;
};
