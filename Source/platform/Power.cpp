#include "platform/Power.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/DBusCall.h"
#include "platform/ProcessWide.h"
#include "platform/UniqueFd.h"
#include "platform/X11Connection.h"

// Xlib last: its macros (Bool, Status, None) must not meet other headers.
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace {

const char* const Login1 = "org.freedesktop.login1";
const char* const Login1Path = "/org/freedesktop/login1";
const char* const Login1Manager = "org.freedesktop.login1.Manager";

bool ManagerCall(const std::string& Method, const std::vector<TDBusValue>& Args, int TimeoutMs) {
  return DBusCallMethod(TDBusBus::System, Login1, Login1Path, Login1Manager, Method, Args,
                        TimeoutMs)
      .Ok;
}

// A session manager's request to log out at once, without its confirmation dialog.
struct TLogoutRequest {
  const char* Service;
  const char* Path;
  const char* Interface;
  const char* Method;
  std::vector<TDBusValue> Args;
};

const TLogoutRequest LogoutRequests[] = {
    // mode 1: no confirmation
    {"org.gnome.SessionManager",
     "/org/gnome/SessionManager",
     "org.gnome.SessionManager",
     "Logout",
     {std::uint32_t{1}}},
    {"org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown", "logout", {}},
    // show_dialog false, allow_save true
    {"org.xfce.SessionManager",
     "/org/xfce/SessionManager",
     "org.xfce.SessionManager",
     "Logout",
     {false, true}},
};

// An X connection for one operation. X errors are collected instead of ending the program,
// which is what Xlib's default handler would do; the previous handler is put back before the
// connection closes.
class TXOperation {
 public:
  TXOperation() {
    if (Get())
      FPrevious = XSetErrorHandler(&TXOperation::OnError);
    Failed = false;
  }
  ~TXOperation() {
    if (!Get())
      return;
    XSync(Get(), False);
    XSetErrorHandler(FPrevious);
  }
  Display* Get() const { return FConnection.Xlib(); }
  // Waits for the server to have handled every request; false when any of them failed.
  bool Succeeded() {
    XSync(Get(), False);
    return !Failed && !FConnection.Lost();
  }

 private:
  static int OnError(Display*, XErrorEvent*) {
    Failed = true;
    return 0;
  }
  static inline bool Failed = false;  // only the GUI thread runs these operations
  TX11Connection FConnection;
  XErrorHandler FPrevious = nullptr;
};

// A small sysfs attribute, without its line end; nullopt when it cannot be read.
std::optional<std::string> ReadAttribute(const std::string& Path) {
  const TUniqueFd fd(open(Path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd)
    return std::nullopt;
  char buf[256];
  ssize_t n;
  do {
    n = read(fd.Get(), buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  if (n < 0)
    return std::nullopt;
  std::string s(buf, static_cast<size_t>(n));
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
    s.pop_back();
  return s;
}

std::optional<std::int64_t> ReadNumber(const std::string& Path) {
  const auto text = ReadAttribute(Path);
  if (!text || text->empty())
    return std::nullopt;
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  if (ec != std::errc() || end != text->data() + text->size())
    return std::nullopt;
  return v;
}

// The kernel's types of supplies that power the machine from outside: the mains adapter,
// wireless charging, and USB in all its kinds (USB, USB_C, USB_PD, USB_DCP, USB_PD_DRP, ...).
bool IsChargerType(const std::string& Type) {
  return Type == "Mains" || Type == "Wireless" || Type.starts_with("USB");
}

struct TBattery {
  std::optional<std::int64_t> EnergyNow, EnergyFull, ChargeNow, ChargeFull, Capacity;
  bool Discharging = false;
};

std::uint8_t Percent(double Value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(Value, 0.0, 100.0)));
}

// Summed Now / summed Full, when every battery reports both and the total is positive.
std::optional<std::uint8_t> SummedRatio(const std::vector<TBattery>& Batteries,
                                        std::optional<std::int64_t> TBattery::*Now,
                                        std::optional<std::int64_t> TBattery::*Full) {
  double now = 0, full = 0;
  for (const auto& b : Batteries) {
    if (!(b.*Now) || !(b.*Full))
      return std::nullopt;
    now += static_cast<double>(*(b.*Now));
    full += static_cast<double>(*(b.*Full));
  }
  if (full <= 0)
    return std::nullopt;
  return Percent(100.0 * now / full);
}

}  // namespace

std::string LogindCallerSession(int TimeoutMs) {
  const char* env = getenv("XDG_SESSION_ID");
  if (env && *env)
    return env;
  const TDBusReply reply =
      DBusCallMethod(TDBusBus::System, Login1, Login1Path, Login1Manager, "GetSessionByPID",
                     {static_cast<std::uint32_t>(getpid())}, TimeoutMs);
  if (const auto path = reply.First<TDBusObjectPath>()) {
    const auto id = DBusGetProperty(TDBusBus::System, Login1, path->Path,
                                    "org.freedesktop.login1.Session", "Id", TimeoutMs);
    if (id && std::holds_alternative<std::string>(*id) && !std::get<std::string>(*id).empty()) {
      return std::get<std::string>(*id);
    }
  }
  return "auto";
}

std::optional<TSystemPowerStatus> ReadPowerSupplyStatus(const std::string& SysfsRoot) {
  const std::string root = SysfsRoot + "/class/power_supply";
  DIR* dir = opendir(root.c_str());
  if (!dir)
    return std::nullopt;
  bool anyLine = false, lineOnline = false;
  std::vector<TBattery> batteries;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..")
      continue;
    const std::string at = root + "/" + name + "/";
    const auto type = ReadAttribute(at + "type");
    if (!type)
      continue;
    // A supply of a device (a mouse's battery, its charging cradle) is not the machine's.
    if (ReadAttribute(at + "scope").value_or("") == "Device")
      continue;
    if (IsChargerType(*type)) {
      // A supply whose state cannot be read says nothing either way.
      const auto online = ReadNumber(at + "online");
      if (!online)
        continue;
      anyLine = true;
      lineOnline = lineOnline || *online == 1;
    } else if (*type == "Battery") {
      if (ReadNumber(at + "present").value_or(1) == 0)
        continue;  // an empty battery bay
      TBattery b;
      b.EnergyNow = ReadNumber(at + "energy_now");
      b.EnergyFull = ReadNumber(at + "energy_full");
      b.ChargeNow = ReadNumber(at + "charge_now");
      b.ChargeFull = ReadNumber(at + "charge_full");
      b.Capacity = ReadNumber(at + "capacity");
      b.Discharging = ReadAttribute(at + "status").value_or("") == "Discharging";
      batteries.push_back(b);
    }
  }
  closedir(dir);

  TSystemPowerStatus status;
  if (anyLine) {
    status.ACLineStatus = lineOnline ? 1 : 0;
  } else {
    for (const auto& b : batteries) {
      if (b.Discharging)
        status.ACLineStatus = 0;
    }
  }
  if (!batteries.empty()) {
    auto percent = SummedRatio(batteries, &TBattery::EnergyNow, &TBattery::EnergyFull);
    if (!percent)
      percent = SummedRatio(batteries, &TBattery::ChargeNow, &TBattery::ChargeFull);
    if (!percent) {
      double sum = 0;
      int count = 0;
      for (const auto& b : batteries) {
        if (b.Capacity) {
          sum += static_cast<double>(*b.Capacity);
          ++count;
        }
      }
      if (count > 0)
        percent = Percent(sum / count);
    }
    if (percent)
      status.BatteryLifePercent = *percent;
  }
  return status;
}

TLinuxPower::TLinuxPower(TLinuxPowerOptions Options) : FOptions(std::move(Options)) {}

bool TLinuxPower::PowerOff() {
  return ManagerCall("PowerOff", {false}, FOptions.TimeoutMs);
}

bool TLinuxPower::Reboot() {
  return ManagerCall("Reboot", {false}, FOptions.TimeoutMs);
}

bool TLinuxPower::Suspend() {
  return ManagerCall("Suspend", {false}, FOptions.TimeoutMs);
}

bool TLinuxPower::Hibernate() {
  return ManagerCall("Hibernate", {false}, FOptions.TimeoutMs);
}

bool TLinuxPower::RequestLogout() {
  for (const TLogoutRequest& r : LogoutRequests) {
    // Asking the bus first skips an absent desktop quickly and never has one started.
    if (!DBusNameHasOwner(TDBusBus::Session, r.Service, FOptions.TimeoutMs))
      continue;
    const TDBusReply reply = DBusCallMethod(TDBusBus::Session, r.Service, r.Path, r.Interface,
                                            r.Method, r.Args, FOptions.TimeoutMs);
    // A session manager that is there but slow has the request: ending the session under it
    // would kill the programs it is asking to save their work.
    if (reply.Ok || reply.ErrorName == "org.freedesktop.DBus.Error.NoReply" ||
        reply.ErrorName == "org.freedesktop.DBus.Error.Timeout")
      return true;
  }
  return false;
}

bool TLinuxPower::TerminateSession() {
  return ManagerCall("TerminateSession", {LogindCallerSession(FOptions.TimeoutMs)},
                     FOptions.TimeoutMs);
}

bool TLinuxPower::LockSession() {
  return ManagerCall("LockSession", {LogindCallerSession(FOptions.TimeoutMs)}, FOptions.TimeoutMs);
}

bool TLinuxPower::MonitorOff() {
  TXOperation x;
  Display* d = x.Get();
  if (!d)
    return false;
  int event = 0, error = 0;
  if (!DPMSQueryExtension(d, &event, &error) || !DPMSCapable(d))
    return false;
  // Forcing a level needs DPMS switched on; it stays on, with the server's own time-outs.
  if (!DPMSEnable(d))
    return false;
  if (!DPMSForceLevel(d, DPMSModeOff))
    return false;
  return x.Succeeded();
}

bool TLinuxPower::ActivateScreenSaver() {
  // A desktop with a screen-saver service of its own locks or blanks in its own way.
  if (DBusNameHasOwner(TDBusBus::Session, "org.freedesktop.ScreenSaver", FOptions.TimeoutMs)) {
    const TDBusReply reply = DBusCallMethod(
        TDBusBus::Session, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
        "org.freedesktop.ScreenSaver", "SetActive", {true}, FOptions.TimeoutMs);
    return reply.Ok && reply.First<bool>().value_or(true);
  }
  TXOperation x;
  Display* d = x.Get();
  if (!d)
    return false;
  XForceScreenSaver(d, ScreenSaverActive);
  return x.Succeeded();
}

std::optional<TSystemPowerStatus> TLinuxPower::PowerStatus() {
  return ReadPowerSupplyStatus(FOptions.SysfsRoot);
}

std::string TLinuxPower::ScreenSaverDir() {
  for (std::string dir : FOptions.ScreenSaverDirs) {
    while (dir.size() > 1 && dir.back() == '/')
      dir.pop_back();
    struct stat st {};
    if (!dir.empty() && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return dir;
  }
  return {};
}

IPowerPlatform& PowerPlatform() {
  return TProcessWide<IPowerPlatform, TLinuxPower>::Get();
}

std::shared_ptr<IPowerPlatform> SetPowerPlatform(std::shared_ptr<IPowerPlatform> Platform) {
  return TProcessWide<IPowerPlatform, TLinuxPower>::Install(std::move(Platform));
}
