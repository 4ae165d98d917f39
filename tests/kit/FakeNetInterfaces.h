#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "system/MyIP.h"

// The system's interface tables read under Root, with the addresses given where there are
// some (else getifaddrs').
class TFakeNetInterfaces : public TLinuxNetInterfaces {
 public:
  explicit TFakeNetInterfaces(std::string Root,
                              std::optional<std::vector<TIfAddress>> AAddresses = std::nullopt)
      : TLinuxNetInterfaces({std::move(Root)}), Fixed(std::move(AAddresses)) {}
  std::vector<TIfAddress> Addresses() override {
    return Fixed ? *Fixed : TLinuxNetInterfaces::Addresses();
  }

 private:
  const std::optional<std::vector<TIfAddress>> Fixed;
};

// Puts the interface tables under Root (and the addresses where given) in place, for a test.
inline void UseNetInterfaces(std::string Root,
                             std::optional<std::vector<TIfAddress>> Addresses = std::nullopt) {
  SetNetInterfacePlatform(
      std::make_shared<TFakeNetInterfaces>(std::move(Root), std::move(Addresses)));
}
