#include "platform/DialUp.h"

#include "platform/DBusCall.h"
#include "platform/ProcessWide.h"

namespace {

const char* const NetworkManager = "org.freedesktop.NetworkManager";
const char* const ManagerPath = "/org/freedesktop/NetworkManager";
const char* const ActiveInterface = "org.freedesktop.NetworkManager.Connection.Active";

bool IsDialUp(const std::string& Type) {
  return Type == "gsm" || Type == "cdma" || Type == "pppoe";
}

}  // namespace

std::optional<std::vector<std::string>> TNetworkManagerDialUp::ActiveConnections() {
  const auto List = DBusGetProperty(TDBusBus::System, NetworkManager, ManagerPath, NetworkManager,
                                    "ActiveConnections", FTimeoutMs);
  if (!List)
    return std::nullopt;
  std::vector<std::string> DialUp;
  // An empty array may arrive without its type; either way there is nothing up.
  const auto* Paths = std::get_if<std::vector<std::string>>(&*List);
  if (!Paths)
    return DialUp;
  for (const std::string& Path : *Paths) {
    // A connection that went down since the list was read has no type any more: not up.
    const auto Type = DBusGetProperty(TDBusBus::System, NetworkManager, Path, ActiveInterface,
                                      "Type", FTimeoutMs);
    if (const auto* Text = Type ? std::get_if<std::string>(&*Type) : nullptr;
        Text && IsDialUp(*Text))
      DialUp.push_back(Path);
  }
  return DialUp;
}

bool TNetworkManagerDialUp::HangUp(const std::string& Connection) {
  return DBusCallMethod(TDBusBus::System, NetworkManager, ManagerPath, NetworkManager,
                        "DeactivateConnection", {TDBusObjectPath{Connection}}, FTimeoutMs)
      .Ok;
}

IDialUpPlatform& DialUpPlatform() {
  return TProcessWide<IDialUpPlatform, TNetworkManagerDialUp>::Get();
}

std::shared_ptr<IDialUpPlatform> SetDialUpPlatform(std::shared_ptr<IDialUpPlatform> Platform) {
  return TProcessWide<IDialUpPlatform, TNetworkManagerDialUp>::Install(std::move(Platform));
}
