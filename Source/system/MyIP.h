#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The network-interface table and the IPv4 address table of the machine. Interfaces come from
// the kernel's /sys/class/net tree, addresses from getifaddrs. GUI thread only; nothing here
// raises, a table that cannot be read is simply empty.

// One interface as the table gives it.
struct MIB_IFROW {
  std::uint32_t dwIndex = 0;
  // Valid bytes of bPhysAddr.
  std::uint32_t dwPhysAddrLen = 0;
  std::array<std::uint8_t, 8> bPhysAddr{};
  // Received and sent bytes: the low 32 bits of the kernel's counters, so they wrap.
  std::uint32_t dwInOctets = 0;
  std::uint32_t dwOutOctets = 0;
  std::uint32_t dwDescrLen = 0;
  // The interface's name, zero-padded.
  std::array<std::uint8_t, 256> bDescr{};
};

// One IPv4 address of an interface.
struct MIB_IPADDRROW {
  // The first octet in the lowest byte.
  std::uint32_t dwAddr = 0;
  std::uint32_t dwIndex = 0;
};

using TMibIfRows = std::vector<MIB_IFROW>;
using TMibIpAddrRows = std::vector<MIB_IPADDRROW>;

// True when the interface tree can be listed; each call that fails tries again.
bool LoadIpHelper();
bool IpHelperLoaded();
void UnloadIpHelper();
// What stands for the library in messages: the folder the interfaces are read from.
std::string IpHelperLibraryName();

// Every interface, in index order.
void GetIfRows(TMibIfRows& Rows);
// Every IPv4 address of an interface in the tree, lowest address first (first octet most
// significant).
void GetIpAddrRows(TMibIpAddrRows& Rows);
// The interface with that index as it is now. False when there is none: Row is then all zero but
// its index.
bool GetIfRow(std::uint32_t Index, MIB_IFROW& Row);

// "127.0.0.1" for the bytes 127, 0, 0, 1 from the lowest up.
std::string IPToText(std::uint32_t Addr);
// The first Len bytes (at most 8, at most the bytes given) as two upper-case hex digits each,
// joined by "-"; "00-00-00-00-00-00" when there are none.
std::string BytesToMACText(std::span<const std::uint8_t> Bytes, std::int32_t Len);
// Whether some valid byte of the interface's physical address is not 0. Loopback, VPNs and
// tunnels have none.
bool HasHardwareAddress(const MIB_IFROW& Row);
// The text that tells the interface apart, stored as the interface's MAC text: the MAC text of
// its physical address, or its name when it has no hardware address (a name has at most 15
// characters, the MAC text of six bytes 17, so a name never reads as an Ethernet address).
std::string GetIfMACText(const MIB_IFROW& Row);
// For an interface without a hardware address, the MAC text settings knew it by before it was
// known by its name: its zero bytes, "00-00-00-00-00-00" when it has none; empty otherwise.
std::string GetIfFormerMACText(const MIB_IFROW& Row);
std::string GetIfDescription(const MIB_IFROW& Row);
// The index of the first interface, in index order, whose MAC text or former MAC text equals
// MAC without regard to case. False, Index unchanged, when none does.
bool FindInterfaceIndex(const std::string& MAC, std::uint32_t& Index);
// The lowest IPv4 address of the interface; empty when it has none.
std::string GetInterfaceIP(std::uint32_t Index);

// One IPv4 address of an interface: its name, possibly with a ":label", and the address's bytes
// in network order.
struct TIfAddress {
  std::string Name;
  std::array<std::uint8_t, 4> Addr{};
};

// Where the tables come from.
class INetInterfacePlatform {
 public:
  virtual ~INetInterfacePlatform() = default;
  // The root holding class/net, without a trailing "/".
  virtual std::string SysfsRoot() = 0;
  virtual std::vector<TIfAddress> Addresses() = 0;
};

struct TLinuxNetInterfacesOptions {
  std::string SysfsRoot = "/sys";
};

// The kernel's tree under the options' root, and getifaddrs.
class TLinuxNetInterfaces : public INetInterfacePlatform {
 public:
  explicit TLinuxNetInterfaces(TLinuxNetInterfacesOptions Options = {});
  std::string SysfsRoot() override;
  std::vector<TIfAddress> Addresses() override;

 private:
  TLinuxNetInterfacesOptions FOptions;
};

INetInterfacePlatform& NetInterfacePlatform();
// Installs Platform (nullptr: a new TLinuxNetInterfaces) and returns the one it replaces; the
// tables count as not loaded and the interfaces known so far are forgotten.
std::shared_ptr<INetInterfacePlatform> SetNetInterfacePlatform(
    std::shared_ptr<INetInterfacePlatform> Platform);
