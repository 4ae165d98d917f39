#include "system/MyModulesPower.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Power.h"

bool EnableShutdownPrivilege() {
  return true;
}

bool ShutdownWindows(std::uint32_t Flags) {
  EnableShutdownPrivilege();
  switch (Flags & ~EWX_FORCE) {
    case EWX_SHUTDOWN:
    case EWX_POWEROFF:
    case EWX_SHUTDOWN | EWX_POWEROFF:
      return PowerPlatform().PowerOff();
    case EWX_REBOOT:
      return PowerPlatform().Reboot();
    case EWX_LOGOFF:
      if (!(Flags & EWX_FORCE) && PowerPlatform().RequestLogout())
        return true;
      return PowerPlatform().TerminateSession();
    default:
      return false;
  }
}

bool SuspendSystem(bool Hibernate, bool /*ForceCritical*/, bool /*DisableWakeEvent*/) {
  return Hibernate ? PowerPlatform().Hibernate() : PowerPlatform().Suspend();
}

bool LockWorkstationNow() {
  return PowerPlatform().LockSession();
}

bool TurnOffMonitor() {
  return PowerPlatform().MonitorOff();
}

bool StartScreenSaver() {
  return PowerPlatform().ActivateScreenSaver();
}

bool IsOnBattery() {
  const auto status = PowerPlatform().PowerStatus();
  return status && status->ACLineStatus == 0;
}

std::int32_t GetBatteryPercent() {
  const auto status = PowerPlatform().PowerStatus();
  if (!status || status->BatteryLifePercent > 100)
    return -1;
  return status->BatteryLifePercent;
}

std::string GetSystemDir() {
  return PowerPlatform().ScreenSaverDir();
}

void GetScreenSaverFiles(TStringsArray& List) {
  std::string dir = GetSystemDir();
  if (dir.empty())
    return;
  if (dir.back() != '/')
    dir += '/';
  DIR* d = opendir(dir.c_str());
  if (!d)
    return;
  while (const dirent* e = readdir(d)) {
    const std::string path = dir + e->d_name;
    struct stat st {};
    // stat follows links, as the folder's programs are often links to one binary.
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0) {
      List.push_back(path);
    }
  }
  closedir(d);
}
