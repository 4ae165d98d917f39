#include "desktop/MyConfig.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

#include "desktop/KorvaneBuild.h"
#include "engine/MyPresets.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "system/MyModulesNet.h"
#include "system/MyModulesShell.h"
#include "system/MyModulesText.h"

namespace {

// A settings variable and its default (a text for the string ones).
template <class T>
struct TSettingVar {
  using TDefault = std::conditional_t<std::is_same_v<T, std::string>, const char*, T>;
  T* Variable;
  TDefault Default;
};

// One key of the settings file; the alternative held is the key's type.
struct TSetting {
  const char* Section;
  const char* Key;
  std::variant<TSettingVar<bool>, TSettingVar<std::int32_t>, TSettingVar<std::uint16_t>,
               TSettingVar<std::string>>
      Value;
};

template <class T>
constexpr TSetting Row(const char* Section, const char* Key, T& Variable,
                       typename TSettingVar<T>::TDefault Default) {
  return {Section, Key, TSettingVar<T>{&Variable, Default}};
}

// Every key in the order of reading and writing, with its variable and default.
constexpr std::array SettingsTable = {
    Row("General", "AlwaysOnTop", AlwaysOnTop, false),
    Row("General", "MinimizeOnEventsStart", MinimizeOnEventsStart, false),
    Row("General", "MinimizeOnProgramLaunch", MinimizeOnProgramLaunch, false),
    Row("General", "StartEventsOnProgramLaunch", StartEventsOnProgramLaunch, false),
    Row("General", "MinimizeOnCloseClick", MinimizeOnCloseClick, false),
    Row("General", "StopOnSuspendAndRestartOnWakeUp", StopOnSuspendAndRestartOnWakeUp, false),
    Row("General", "ShowTrayMessages", ShowTrayMessages, true),
    Row("General", "HideTrayIcon", HideTrayIcon, false),
    Row("General", "AppOnlyOneInstance", AppOnlyOneInstance, false),
    Row("General", "IncreaseTablesFontSize", IncreaseTablesFontSize, true),
    Row("Positions", "MainPosX", MainPosX, -1),
    Row("Positions", "MainPosY", MainPosY, -1),
    Row("Positions", "MainWidth", MainWidth, -1),
    Row("Positions", "MainHeight", MainHeight, -1),
    Row("Positions", "EventsListColumnWidths", EventsListColumnWidths, ""),
    Row("Positions", "ActionsListColumnWidths", ActionsListColumnWidths, ""),
    Row("WebInterface", "Enabled", WebInterfaceEnabled, false),
    Row("WebInterface", "IP", WebInterfaceIP, "127.0.0.1"),
    Row("WebInterface", "Port", WebInterfacePort, 80),
    Row("WebInterface", "Username", WebInterfaceUsername, ""),
    Row("WebInterface", "Password", WebInterfacePassword, ""),
    Row("WebInterface", "AllowCmdExec", WebInterfaceAllowCmdExec, false),
    Row("Protection", "Enabled", ProtectionEnabled, false),
    Row("Protection", "Password", ProtectionPassword, ""),
};

// The table's default of Variable.
template <class T>
constexpr typename TSettingVar<T>::TDefault DefaultOf(const T& Variable) {
  for (const TSetting& S : SettingsTable)
    if (const auto* V = std::get_if<TSettingVar<T>>(&S.Value); V && V->Variable == &Variable)
      return V->Default;
  throw std::logic_error("not a settings variable");
}

}  // namespace

// Each starts at the table's default.
bool AlwaysOnTop = DefaultOf(AlwaysOnTop);
bool MinimizeOnEventsStart = DefaultOf(MinimizeOnEventsStart);
bool MinimizeOnProgramLaunch = DefaultOf(MinimizeOnProgramLaunch);
bool StartEventsOnProgramLaunch = DefaultOf(StartEventsOnProgramLaunch);
bool MinimizeOnCloseClick = DefaultOf(MinimizeOnCloseClick);
bool StopOnSuspendAndRestartOnWakeUp = DefaultOf(StopOnSuspendAndRestartOnWakeUp);
bool ShowTrayMessages = DefaultOf(ShowTrayMessages);
bool HideTrayIcon = DefaultOf(HideTrayIcon);
bool AppOnlyOneInstance = DefaultOf(AppOnlyOneInstance);
bool IncreaseTablesFontSize = DefaultOf(IncreaseTablesFontSize);
std::int32_t MainPosX = DefaultOf(MainPosX);
std::int32_t MainPosY = DefaultOf(MainPosY);
std::int32_t MainWidth = DefaultOf(MainWidth);
std::int32_t MainHeight = DefaultOf(MainHeight);
std::string EventsListColumnWidths = DefaultOf(EventsListColumnWidths);
std::string ActionsListColumnWidths = DefaultOf(ActionsListColumnWidths);
bool WebInterfaceEnabled = DefaultOf(WebInterfaceEnabled);
std::string WebInterfaceIP = DefaultOf(WebInterfaceIP);
std::uint16_t WebInterfacePort = DefaultOf(WebInterfacePort);
std::string WebInterfaceUsername = DefaultOf(WebInterfaceUsername);
std::string WebInterfacePassword = DefaultOf(WebInterfacePassword);
bool WebInterfaceAllowCmdExec = DefaultOf(WebInterfaceAllowCmdExec);
bool ProtectionEnabled = DefaultOf(ProtectionEnabled);
std::string ProtectionPassword = DefaultOf(ProtectionPassword);

namespace {

// Texts are taken as they are; a number that is not a whole number leaves the variable as it is.
void ReadValue(const std::string& Text, std::string& Variable) {
  Variable = Text;
}

template <class T>
void ReadValue(const std::string& Text, T& Variable) {
  if (const std::optional<std::int32_t> Number = ReadWholeNumber(Text))
    Variable = static_cast<T>(*Number);  // any number but 0 is true; a port keeps its low 16 bits
}

// A line break inside a value would start a key or a section of its own on the next read.
std::string ValueText(const std::string& Variable) {
  std::string R;
  for (char C : Variable)
    if (C != '\r' && C != '\n' && C != '\0')
      R += C;
  return R;
}

std::string ValueText(bool Variable) {
  return Variable ? "1" : "0";
}

template <class T>
std::string ValueText(T Variable) {
  return std::to_string(Variable);
}

void Warn(const std::string& Text) {
  std::fprintf(stderr, "Korvane: %s\n", Text.c_str());
}

std::string Env(const char* Name) {
  const char* V = std::getenv(Name);
  return V ? V : "";
}

std::string StripTrailingSlashes(std::string S) {
  while (S.size() > 1 && S.back() == '/')
    S.pop_back();
  return S;
}

std::string FolderOf(const std::string& Path) {
  std::size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos)
    return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

std::string NameOf(const std::string& Path) {
  std::size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::string XdgConfigHome() {
  std::string Home = Env("XDG_CONFIG_HOME");
  if (!Home.empty() && Home.front() == '/')
    return StripTrailingSlashes(Home);
  return StripTrailingSlashes(Env("HOME")) + "/.config";
}

// A file or folder the user can trust: theirs and not writable by group or others.
bool OwnedAndPrivate(const struct stat& St) {
  return St.st_uid == geteuid() && (St.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

struct TPaths {
  std::optional<std::string> ProgramFileName;
  std::optional<std::string> ConfigFolder;
  std::optional<std::string> SettingsFileName;
};

TPaths& Paths() {
  static TPaths P;
  return P;
}

std::string SettingsBaseName() {
  std::string Name = NameOf(GetProgramFileName());
  std::size_t Dot = Name.rfind('.');
  if (Dot != std::string::npos)
    Name.erase(Dot);
  return Name + ".ini";
}

std::string ResolveConfigFolder() {
  std::string Own = Env("KORVANE_CONFIG_DIR");
  if (!Own.empty())
    return StripTrailingSlashes(Own);

  // Portable use: a settings file placed beside the program file.
  std::string ProgramFolder = FolderOf(GetProgramFileName());
  std::string Beside = ProgramFolder + "/" + SettingsBaseName();
  struct stat File {};
  if (lstat(Beside.c_str(), &File) == 0) {
    struct stat Folder {};
    if (S_ISREG(File.st_mode) && OwnedAndPrivate(File) &&
        stat(ProgramFolder.c_str(), &Folder) == 0 && OwnedAndPrivate(Folder))
      return ProgramFolder;
    Warn("ignoring " + Beside +
         ": it or its folder belongs to another user or is writable by others");
  }
  return XdgConfigHome() + "/korvane";
}

// The arguments of an Exec value; none when it cannot be read.
std::optional<std::vector<std::string>> ExecArguments(const std::string& Value) {
  std::string Text;
  for (std::size_t I = 0; I < Value.size(); ++I) {
    if (Value[I] != '\\' || I + 1 == Value.size()) {
      Text += Value[I];
      continue;
    }
    char N = Value[++I];
    Text += N == 's' ? ' ' : N == 'n' ? '\n' : N == 't' ? '\t' : N == 'r' ? '\r' : N;
  }
  std::vector<std::string> Args;
  std::string Arg;
  bool InArg = false, Quoted = false;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    char C = Text[I];
    // A doubled percent sign stands for one, inside quotes as well as outside.
    if (C == '%' && I + 1 < Text.size() && Text[I + 1] == '%') {
      InArg = true;
      Arg += Text[++I];
      continue;
    }
    if (Quoted) {
      if (C == '\\' && I + 1 < Text.size()) {
        Arg += Text[++I];
      } else if (C == '"') {
        Quoted = false;
      } else {
        Arg += C;
      }
      continue;
    }
    if (C == ' ') {
      if (InArg)
        Args.push_back(Arg);
      Arg.clear();
      InArg = false;
      continue;
    }
    InArg = true;
    if (C == '"')
      Quoted = true;
    else
      Arg += C;
  }
  if (Quoted)
    return std::nullopt;
  if (InArg)
    Args.push_back(Arg);
  return Args;
}

// What saves cut short by a kill left beside the settings file and the presets: only our own
// temporaries, and only those made before this start.
void RemoveOurStaleTemporaries() {
  timespec Start{};
  clock_gettime(CLOCK_REALTIME, &Start);
  const std::string Settings = SettingsBaseName();
  RemoveStaleTemporaries(
      GetConfigFolder(), [&](std::string_view Name) { return Name == Settings; }, Start);
  RemoveStaleTemporaries(
      GetPresetsFolder(), [](std::string_view Name) { return Name.ends_with(PresetExtension); },
      Start);
}

}  // namespace

void ResetSettingsToDefaults() {
  for (const TSetting& S : SettingsTable)
    std::visit([](const auto& V) { *V.Variable = V.Default; }, S.Value);
}

template <class T>
T SettingDefault(const T& Variable) {
  return T(DefaultOf(Variable));
}
template bool SettingDefault(const bool&);
template std::int32_t SettingDefault(const std::int32_t&);
template std::uint16_t SettingDefault(const std::uint16_t&);
template std::string SettingDefault(const std::string&);

void ReadSettings(const TIniFile& Ini) {
  for (const TSetting& S : SettingsTable)
    if (const std::optional<std::string> Value = Ini.Find(S.Section, S.Key))
      std::visit([&](const auto& V) { ReadValue(*Value, *V.Variable); }, S.Value);
}

void WriteSettings(TIniFile& Ini) {
  for (const TSetting& S : SettingsTable)
    std::visit([&](const auto& V) { Ini.WriteString(S.Section, S.Key, ValueText(*V.Variable)); },
               S.Value);
}

void LoadSettings() {
  RemoveOurStaleTemporaries();
  const std::string FileName = GetSettingsFileName();
  struct stat St {};
  if (stat(FileName.c_str(), &St) == 0) {
    try {
      TIniFile Ini;
      Ini.LoadFromFile(FileName);
      ReadSettings(Ini);
    } catch (const std::exception& E) {
      Warn(E.what());
    }
  }
  PublishWebSettings();
}

bool SaveSettings() {
  const std::string FileName = GetSettingsFileName();
  try {
    TIniFile Ini;
    struct stat St {};
    // What the file holds besides the program's keys survives; a file that exists but cannot be
    // read is left alone rather than replaced by the program's keys only.
    if (stat(FileName.c_str(), &St) == 0)
      Ini.LoadFromFile(FileName);
    WriteSettings(Ini);
    ForcePrivateFolders(GetConfigFolder());  // the write that follows names any cause
    Ini.SaveToFile(FileName, 0600);
    return true;
  } catch (const std::exception& E) {
    Warn(E.what());
    return false;
  }
}

std::string GetProgramFileName() {
  TPaths& P = Paths();
  if (!P.ProgramFileName) {
    std::string Name = Env("APPIMAGE");
    if (Name.empty()) {
      char Buffer[4096];
      ssize_t N = readlink("/proc/self/exe", Buffer, sizeof Buffer - 1);
      if (N > 0)
        Name.assign(Buffer, static_cast<std::size_t>(N));
    }
    if (Name.empty() && QCoreApplication::instance())
      Name = QCoreApplication::applicationFilePath().toStdString();
    P.ProgramFileName = Name;
  }
  return *P.ProgramFileName;
}

std::string GetConfigFolder() {
  TPaths& P = Paths();
  if (!P.ConfigFolder)
    P.ConfigFolder = ResolveConfigFolder();
  return *P.ConfigFolder;
}

std::string GetSettingsFileName() {
  TPaths& P = Paths();
  if (!P.SettingsFileName)
    P.SettingsFileName = GetConfigFolder() + "/" + SettingsBaseName();
  return *P.SettingsFileName;
}

std::string GetPresetsFolder() {
  return GetConfigFolder() + "/Presets";
}

void SetProgramFileName(const std::string& FileName) {
  Paths() = TPaths{FileName, std::nullopt, std::nullopt};
}

std::string GetAutorunFileName() {
  return XdgConfigHome() + "/autostart/korvane-" + MD5Hex(GetProgramFileName()).substr(0, 8) +
         ".desktop";
}

bool IsAutorunEnabled() {
  try {
    TIniFile Entry;
    Entry.LoadFromFile(GetAutorunFileName());
    const TIniFile::TSection* Section = Entry.FindSection("Desktop Entry");
    if (!Section || Section->ReadString("Hidden", "") == "true")
      return false;
    std::optional<std::string> Exec = Section->Find("Exec");
    if (!Exec)
      return false;
    auto Args = ExecArguments(*Exec);
    return Args && Args->size() == 1 && SameText(Args->front(), GetProgramFileName());
  } catch (...) {
    return false;
  }
}

void SetAutorun(bool Enable) {
  const std::string FileName = GetAutorunFileName();
  if (!Enable) {
    unlink(FileName.c_str());
    return;
  }
  const std::string Program = GetProgramFileName();
  for (char C : Program)
    if (static_cast<unsigned char>(C) < 32 || C == 127 || C == '=')
      throw Exception("Cannot create file \"" + FileName +
                      "\". The program's path holds a character an autostart entry cannot run");
  ForcePrivateFolders(FolderOf(FileName));
  WriteFileAtomically(FileName,
                      "[Desktop Entry]\n"
                      "Type=Application\n"
                      "Name=Korvane\n"
                      "Exec=" +
                          DesktopEntryExec({Program}) +
                          "\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n",
                      0644);
}

std::string GetVersionString() {
  return KorvaneVersion;
}

std::string FindProgramDataFile(const std::string& Name) {
  const std::string ProgramFolder = FolderOf(GetProgramFileName());
  const std::string Beside = ProgramFolder + "/" + Name;
  const std::string Installed = ProgramFolder + "/../" + KorvaneDataFolder + "/" + Name;
  std::error_code Error;
  if (!std::filesystem::exists(Beside, Error) && std::filesystem::exists(Installed, Error))
    return std::filesystem::weakly_canonical(Installed, Error).string();
  return Beside;
}

TDateTime GetBuildDate() {
  using namespace std::chrono;
  return (sys_days{2013y / June / 8} - sys_days{1899y / December / 30}).count();
}

void PublishWebSettings() {
  PublishWebSettings(TWebSettings{WebInterfaceEnabled, WebInterfaceIP, WebInterfacePort,
                                  WebInterfaceUsername, WebInterfacePassword,
                                  WebInterfaceAllowCmdExec});
}
