#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Power, session and display operations on the machine: logind on the system bus, the X
// server's DPMS and screen saver, the kernel's power-supply tree. Each operation reports failure
// through its result and never raises; D-Bus calls never prompt for a password and give up
// after a time-out.

// The system power status: the mains line 0 offline, 1 online, 255 unknown; the battery
// charge 0 to 100, 255 unknown.
struct TSystemPowerStatus {
  std::uint8_t ACLineStatus = 255;
  std::uint8_t BatteryLifePercent = 255;
  bool operator==(const TSystemPowerStatus&) const = default;
};

class IPowerPlatform {
 public:
  virtual ~IPowerPlatform() = default;
  virtual bool PowerOff() = 0;
  virtual bool Reboot() = 0;
  virtual bool Suspend() = 0;
  virtual bool Hibernate() = 0;
  // Asks the desktop's session manager to log out without a confirmation dialog, so the
  // applications are asked to close; false when no session manager answers.
  virtual bool RequestLogout() = 0;
  // Both act on the session this program runs in.
  virtual bool TerminateSession() = 0;
  virtual bool LockSession() = 0;
  virtual bool MonitorOff() = 0;
  virtual bool ActivateScreenSaver() = 0;
  // nullopt when the status cannot be read at all.
  virtual std::optional<TSystemPowerStatus> PowerStatus() = 0;
  // The folder of the screen-saver programs, without a trailing "/"; "" when there is none.
  virtual std::string ScreenSaverDir() = 0;
};

struct TLinuxPowerOptions {
  std::string SysfsRoot = "/sys";
  // The first of these that is a folder holds the screen-saver programs.
  std::vector<std::string> ScreenSaverDirs = {"/usr/libexec/xscreensaver", "/usr/lib/xscreensaver"};
  int TimeoutMs = 2000;
};

// logind for power and sessions (interactive false), the desktop's session manager (GNOME, KDE,
// Xfce) on the session bus for logging out, DPMS and the screen saver of $DISPLAY on
// a connection of its own per call, org.freedesktop.ScreenSaver on the session bus when a
// desktop provides it, and /sys/class/power_supply.
class TLinuxPower final : public IPowerPlatform {
 public:
  explicit TLinuxPower(TLinuxPowerOptions Options = {});
  bool PowerOff() override;
  bool Reboot() override;
  bool Suspend() override;
  bool Hibernate() override;
  bool RequestLogout() override;
  bool TerminateSession() override;
  bool LockSession() override;
  bool MonitorOff() override;
  bool ActivateScreenSaver() override;
  std::optional<TSystemPowerStatus> PowerStatus() override;
  std::string ScreenSaverDir() override;

 private:
  TLinuxPowerOptions FOptions;
};

// The logind session this process belongs to: $XDG_SESSION_ID, else the Id of the session
// logind finds for this process, else "auto" (logind's own choice of the caller's session,
// which also covers a program started outside any session, e.g. by a user service).
std::string LogindCallerSession(int TimeoutMs = 2000);

// The power status as the kernel's power-supply tree under SysfsRoot tells it. The mains line
// is online when any charger (Mains, Wireless or any USB type) is online, offline when chargers
// exist and none is, else offline only when a system battery is discharging. Supplies of scope
// Device belong to a device, not to the machine, and count for nothing. The charge counts system
// batteries only (not a mouse's or a headset's): their summed energy, else summed charge, else
// the mean of their capacities. nullopt when the tree cannot be read.
std::optional<TSystemPowerStatus> ReadPowerSupplyStatus(const std::string& SysfsRoot);

// The process-wide platform the power routines use; tests put their own in place.
IPowerPlatform& PowerPlatform();
// Installs Platform (nullptr: the default TLinuxPower) and returns the one it replaces.
std::shared_ptr<IPowerPlatform> SetPowerPlatform(std::shared_ptr<IPowerPlatform> Platform);
