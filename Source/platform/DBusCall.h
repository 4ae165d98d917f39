#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// Synchronous D-Bus calls with a time-out, for the routines that report failure through their
// result: a missing bus, a missing service, a refusal and a time-out all come back as a failed
// reply, never as an exception. Safe on any thread. The buses are the process's system and
// session bus, as DBUS_SYSTEM_BUS_ADDRESS / DBUS_SESSION_BUS_ADDRESS name them at first use.

enum class TDBusBus { System, Session };

struct TDBusObjectPath {
  std::string Path;
  bool operator==(const TDBusObjectPath&) const = default;
};

// The values the program sends and reads. Arrays of strings or object paths arrive as a list of
// texts; a variant is unwrapped to its content; anything else arrives as monostate.
using TDBusValue =
    std::variant<std::monostate, bool, std::uint8_t, std::int32_t, std::uint32_t, std::int64_t,
                 std::uint64_t, double, std::string, TDBusObjectPath, std::vector<std::string>>;

struct TDBusReply {
  bool Ok = false;
  std::string ErrorName;  // e.g. org.freedesktop.DBus.Error.ServiceUnknown, "" on success
  std::string ErrorMessage;
  std::vector<TDBusValue> Values;

  // The first returned value when it holds a T.
  template <class T>
  std::optional<T> First() const {
    if (Values.empty() || !std::holds_alternative<T>(Values.front()))
      return std::nullopt;
    return std::get<T>(Values.front());
  }
};

inline constexpr int DBusDefaultTimeoutMs = 2000;

TDBusReply DBusCallMethod(TDBusBus Bus, const std::string& Service, const std::string& Path,
                          const std::string& Interface, const std::string& Method,
                          const std::vector<TDBusValue>& Args = {},
                          int TimeoutMs = DBusDefaultTimeoutMs);

// org.freedesktop.DBus.Properties.Get; nullopt on any failure.
std::optional<TDBusValue> DBusGetProperty(TDBusBus Bus, const std::string& Service,
                                          const std::string& Path, const std::string& Interface,
                                          const std::string& Name,
                                          int TimeoutMs = DBusDefaultTimeoutMs);

// Whether a connection owns Name now; false when the bus is absent.
bool DBusNameHasOwner(TDBusBus Bus, const std::string& Name, int TimeoutMs = DBusDefaultTimeoutMs);

// The names on the bus (org.freedesktop.DBus.ListNames); empty when the bus is absent.
std::vector<std::string> DBusListNames(TDBusBus Bus, int TimeoutMs = DBusDefaultTimeoutMs);
