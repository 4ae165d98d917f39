#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "system/MyPing.h"

// The system's ICMP facility with its sockets opened by Open and its echo answered by Answer,
// each where given; what is not given stays the system's.
class TFakeIcmp : public TSystemIcmp {
 public:
  using TOpen = int (*)(int Type);
  using TAnswer = std::function<std::int32_t(const std::string& Host, std::uint32_t TimeoutMS)>;

  explicit TFakeIcmp(TOpen AOpen, TAnswer AAnswer = {}) : Open(AOpen), Answer(std::move(AAnswer)) {}

  int OpenSocket(int Type) override { return Open ? Open(Type) : TSystemIcmp::OpenSocket(Type); }
  std::int32_t Ping(const std::string& Host, std::uint32_t TimeoutMS) override {
    return Answer ? Answer(Host, TimeoutMS) : TSystemIcmp::Ping(Host, TimeoutMS);
  }

 private:
  const TOpen Open;
  const TAnswer Answer;
};
