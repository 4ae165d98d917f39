#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Dial-up connections: NetworkManager's active connections of the mobile-broadband and PPPoE
// kinds (gsm, cdma, pppoe), on the system bus. Nothing here raises.

class IDialUpPlatform {
 public:
  virtual ~IDialUpPlatform() = default;
  // The dial-up connections that are up, in the order the system lists them; nullopt when
  // they cannot be listed (no NetworkManager).
  virtual std::optional<std::vector<std::string>> ActiveConnections() = 0;
  // True when the system took the request to end the connection.
  virtual bool HangUp(const std::string& Connection) = 0;
};

class TNetworkManagerDialUp final : public IDialUpPlatform {
 public:
  explicit TNetworkManagerDialUp(int TimeoutMs = 2000) : FTimeoutMs(TimeoutMs) {}
  std::optional<std::vector<std::string>> ActiveConnections() override;
  bool HangUp(const std::string& Connection) override;

 private:
  int FTimeoutMs;
};

// The process-wide dial-up platform.
IDialUpPlatform& DialUpPlatform();
// Installs Platform (nullptr: a new TNetworkManagerDialUp) and returns the one it replaces.
std::shared_ptr<IDialUpPlatform> SetDialUpPlatform(std::shared_ptr<IDialUpPlatform> Platform);
