#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "kit/TempEnv.h"

// A temporary sysfs root holding a class/net tree of fake interfaces, removed with the object.
// Entries are links to device folders elsewhere, as in the real tree.
class TFakeSysfsNet {
 public:
  TFakeSysfsNet() { std::filesystem::create_directories(NetDir()); }
  TFakeSysfsNet(const TFakeSysfsNet&) = delete;
  TFakeSysfsNet& operator=(const TFakeSysfsNet&) = delete;

  std::string NetDir() const { return Root + "/class/net"; }

  // Address "" leaves the address file out; AddrLen < 0 leaves addr_len out.
  void Add(const std::string& Name, unsigned Index, const std::string& Address, int AddrLen,
           unsigned long long Rx = 0, unsigned long long Tx = 0) {
    const std::string Device = Root + "/devices/" + Name + "-" + std::to_string(Index);
    std::filesystem::create_directories(Device + "/statistics");
    std::filesystem::create_directory_symlink(Device, NetDir() + "/" + Name);
    Write(Name, "ifindex", std::to_string(Index));
    if (!Address.empty())
      Write(Name, "address", Address);
    if (AddrLen >= 0)
      Write(Name, "addr_len", std::to_string(AddrLen));
    SetCounters(Name, Rx, Tx);
  }
  void SetCounters(const std::string& Name, unsigned long long Rx, unsigned long long Tx) {
    Write(Name, "statistics/rx_bytes", std::to_string(Rx));
    Write(Name, "statistics/tx_bytes", std::to_string(Tx));
  }
  void Write(const std::string& Name, const std::string& File, const std::string& Text) {
    std::ofstream(NetDir() + "/" + Name + "/" + File) << Text << "\n";
  }
  void Remove(const std::string& Name) { std::filesystem::remove(NetDir() + "/" + Name); }

  TTempDir Dir;
  std::string Root = Dir.Path.string();
};
