/*
 * Builds the interface and IPv4 address tables by reading small text files below class/net and
 * joining them with the platform's address list. ReadRow turns one interface's folder into a row;
 * Scan does so for the whole folder and refreshes NameByIndex, which lets GetIfRow reread a single
 * interface without another scan. The lookups by MAC text and by index run over freshly built
 * tables. The installed platform supplies both the tree's root and the addresses, so replacing it
 * also resets the two file-level variables.
 */
#include "system/MyIP.h"

#include <dirent.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <utility>

#include "platform/AsciiText.h"
#include "platform/ProcessWide.h"
#include "system/MyModulesText.h"

namespace {

using TNetInterfaces = TProcessWide<INetInterfacePlatform, TLinuxNetInterfaces>;

// Only a record of the last LoadIpHelper; the table functions don't consult it and read the tree
// whether or not it is set.
bool Loaded = false;
// Index to interface name, from the last scan; checked before each use.
std::map<std::uint32_t, std::string> NameByIndex;

std::string NetDir() {
  return TNetInterfaces::Get().SysfsRoot() + "/class/net";
}

// Names from the kernel never hold "/"; anything else would lead out of the tree.
bool UsableName(const std::string& Name) {
  // Names are joined into paths, so this check must come before any path is built from one.
  return !Name.empty() && Name != "." && Name != ".." && Name.find('/') == std::string::npos;
}

std::optional<std::string> ReadLine(const std::string& Path) {
  std::ifstream In(Path);
  if (!In) {
    return std::nullopt;
  }
  std::string Line;
  // An empty file fails getline but sets eof, so it gives an empty text rather than none; only a
  // real read error gives none.
  if (!std::getline(In, Line) && !In.eof()) {
    return std::nullopt;
  }
  return TrimText(Line);
}

// The whole trimmed line must be one decimal number that fits T: "42" gives 42, while "42x", an
// empty line or a value too large for T gives none.
template <class T>
std::optional<T> ReadNumber(const std::string& Path) {
  const std::optional<std::string> Text = ReadLine(Path);
  if (!Text || Text->empty()) {
    return std::nullopt;
  }
  T Value = 0;
  const char* End = Text->data() + Text->size();
  const auto [Ptr, Ec] = std::from_chars(Text->data(), End, Value);
  if (Ec != std::errc() || Ptr != End) {
    return std::nullopt;
  }
  return Value;
}

// "aa:bb:cc" as bytes; stops at the first piece that is not two hex digits.
std::vector<std::uint8_t> ParseHardwareAddress(const std::string& Text) {
  std::vector<std::uint8_t> Bytes;
  std::size_t I = 0;
  while (I + 2 <= Text.size()) {
    const int Hi = HexDigitValue(Text[I]);
    const int Lo = HexDigitValue(Text[I + 1]);
    if (Hi < 0 || Lo < 0) {
      break;
    }
    Bytes.push_back(static_cast<std::uint8_t>(Hi * 16 + Lo));
    I += 2;
    // Text is stepped over in threes, two digits and a colon: "02:42:ac" gives 0x02, 0x42, 0xAC.
    // In "0242" the pair is followed by "4", so only 0x02 is kept.
    if (I < Text.size() && Text[I] != ':') {
      break;
    }
    ++I;
  }
  return Bytes;
}

// The row of the interface Name; none when it has gone (or never had an index).
std::optional<MIB_IFROW> ReadRow(const std::string& Name) {
  const std::string Dir = NetDir() + "/" + Name;
  // The index is read first because a row is useless without it; an entry that has no readable
  // ifindex is not an interface to the callers. The other files are optional and fall back to no
  // address or zero counters.
  const std::optional<std::uint32_t> Index = ReadNumber<std::uint32_t>(Dir + "/ifindex");
  if (!Index) {
    return std::nullopt;
  }
  MIB_IFROW Row;
  Row.dwIndex = *Index;

  // An interface without a hardware address (a tunnel) may refuse to read its address file.
  std::vector<std::uint8_t> Addr = ParseHardwareAddress(ReadLine(Dir + "/address").value_or(""));
  // addr_len can only shorten what was parsed, never pad it with bytes that were not read.
  if (const auto Len = ReadNumber<std::uint32_t>(Dir + "/addr_len"); Len && *Len < Addr.size()) {
    Addr.resize(*Len);
  }
  // Longer addresses (InfiniBand) keep their first bytes, as the row has room for 8.
  Row.dwPhysAddrLen = static_cast<std::uint32_t>(std::min<std::size_t>(Addr.size(), 8));
  std::copy_n(Addr.begin(), Row.dwPhysAddrLen, Row.bPhysAddr.begin());

  // Read as 64 bits and then cut: parsing straight into 32 bits would fail past 4294967295 and
  // show 0, whereas 4294967297 now becomes 1. A difference of two readings taken as unsigned
  // 32-bit stays right across one wrap.
  Row.dwInOctets = static_cast<std::uint32_t>(
      ReadNumber<std::uint64_t>(Dir + "/statistics/rx_bytes").value_or(0));
  Row.dwOutOctets = static_cast<std::uint32_t>(
      ReadNumber<std::uint64_t>(Dir + "/statistics/tx_bytes").value_or(0));

  // One byte is held back so that the zero-filled field still ends in a zero after the longest
  // name.
  const std::size_t DescrLen = std::min<std::size_t>(Name.size(), Row.bDescr.size() - 1);
  std::copy_n(Name.begin(), DescrLen, Row.bDescr.begin());
  Row.dwDescrLen = static_cast<std::uint32_t>(DescrLen);
  return Row;
}

// Every interface with its name, in index order; the index cache follows the scan.
std::vector<std::pair<std::string, MIB_IFROW>> Scan() {
  std::vector<std::pair<std::string, MIB_IFROW>> Found;
  DIR* D = opendir(NetDir().c_str());
  // When the folder can't be opened the name cache is left as it was; that does no harm, as
  // GetIfRow checks a cached name against its index.
  if (!D) {
    return Found;
  }
  while (const dirent* Entry = readdir(D)) {
    const std::string Name = Entry->d_name;
    if (!UsableName(Name) || Name.front() == '.') {
      continue;
    }
    // One that vanishes while the tree is read is left out.
    if (std::optional<MIB_IFROW> Row = ReadRow(Name)) {
      Found.emplace_back(Name, *Row);
    }
  }
  closedir(D);
  std::stable_sort(Found.begin(), Found.end(), [](const auto& A, const auto& B) {
    return A.second.dwIndex < B.second.dwIndex;
  });
  NameByIndex.clear();
  for (const auto& [Name, Row] : Found) {
    // emplace keeps the first name should an index occur twice, which is also the row a search
    // through Found meets first.
    NameByIndex.emplace(Row.dwIndex, Name);
  }
  return Found;
}

}  // namespace

TLinuxNetInterfaces::TLinuxNetInterfaces(TLinuxNetInterfacesOptions Options)
    : FOptions(std::move(Options)) {}

std::string TLinuxNetInterfaces::SysfsRoot() {
  return FOptions.SysfsRoot;
}

std::vector<TIfAddress> TLinuxNetInterfaces::Addresses() {
  std::vector<TIfAddress> List;
  ifaddrs* All = nullptr;
  if (getifaddrs(&All) != 0) {
    return List;
  }
  for (const ifaddrs* A = All; A; A = A->ifa_next) {
    // getifaddrs lists interfaces without an address too, with a null ifa_addr, so that test has
    // to come before the family is read.
    if (!A->ifa_addr || A->ifa_addr->sa_family != AF_INET || !A->ifa_name) {
      continue;
    }
    TIfAddress Item;
    Item.Name = A->ifa_name;
    const auto* In = reinterpret_cast<const sockaddr_in*>(A->ifa_addr);
    // The four bytes are copied as they lie, in network order, so Addr[0] is the first octet on
    // any machine.
    std::memcpy(Item.Addr.data(), &In->sin_addr, 4);
    List.push_back(std::move(Item));
  }
  freeifaddrs(All);
  return List;
}

namespace {

// The address with its first octet as the most significant byte, for ordering.
std::uint32_t NaturalOrder(std::uint32_t Addr) {
  return ((Addr & 0xFF) << 24) | ((Addr & 0xFF00) << 8) | ((Addr >> 8) & 0xFF00) | (Addr >> 24);
}

}  // namespace

bool LoadIpHelper() {
  // Opening the folder is the whole test; no row is read and the name cache is not filled.
  if (DIR* D = opendir(NetDir().c_str())) {
    closedir(D);
    Loaded = true;
  } else {
    Loaded = false;
  }
  return Loaded;
}

bool IpHelperLoaded() {
  return Loaded;
}

void UnloadIpHelper() {
  Loaded = false;
  NameByIndex.clear();
}

std::string IpHelperLibraryName() {
  return NetDir();
}

void GetIfRows(TMibIfRows& Rows) {
  Rows.clear();
  for (auto& Item : Scan()) {
    Rows.push_back(Item.second);
  }
}

void GetIpAddrRows(TMibIpAddrRows& Rows) {
  Rows.clear();
  const std::vector<TIfAddress> List = TNetInterfaces::Get().Addresses();
  for (const TIfAddress& Item : List) {
    // Aliases arrive as "eth0:1" and belong to eth0.
    const std::string Name = Item.Name.substr(0, Item.Name.find(':'));
    if (!UsableName(Name)) {
      continue;
    }
    // The address list has names only, so the index comes from the tree; an address whose
    // interface has gone from there is dropped.
    const auto Index = ReadNumber<std::uint32_t>(NetDir() + "/" + Name + "/ifindex");
    if (!Index) {
      continue;
    }
    MIB_IPADDRROW Row;
    Row.dwAddr = static_cast<std::uint32_t>(Item.Addr[0]) |
                 (static_cast<std::uint32_t>(Item.Addr[1]) << 8) |
                 (static_cast<std::uint32_t>(Item.Addr[2]) << 16) |
                 (static_cast<std::uint32_t>(Item.Addr[3]) << 24);
    Row.dwIndex = *Index;
    Rows.push_back(Row);
  }
  std::stable_sort(Rows.begin(), Rows.end(), [](const MIB_IPADDRROW& A, const MIB_IPADDRROW& B) {
    return NaturalOrder(A.dwAddr) < NaturalOrder(B.dwAddr);
  });
}

bool GetIfRow(std::uint32_t Index, MIB_IFROW& Row) {
  Row = MIB_IFROW{};
  Row.dwIndex = Index;
  // The name found last time, unless it now belongs to another index or has gone.
  if (const auto It = NameByIndex.find(Index); It != NameByIndex.end()) {
    // An interface can be renamed or its name reused, so the index just read must match. If it
    // doesn't, the full scan below finds the current name and caches it for the next call.
    if (std::optional<MIB_IFROW> Now = ReadRow(It->second); Now && Now->dwIndex == Index) {
      Row = *Now;
      return true;
    }
  }
  for (const auto& [Name, Found] : Scan()) {
    if (Found.dwIndex == Index) {
      Row = Found;
      return true;
    }
  }
  return false;
}

std::string IPToText(std::uint32_t Addr) {
  return std::to_string(Addr & 0xFF) + "." + std::to_string((Addr >> 8) & 0xFF) + "." +
         std::to_string((Addr >> 16) & 0xFF) + "." + std::to_string(Addr >> 24);
}

std::string BytesToMACText(std::span<const std::uint8_t> Bytes, std::int32_t Len) {
  // A negative Len is raised to 0 before the cast, as it would otherwise turn into a huge size and
  // pass for "all bytes".
  const std::size_t N =
      std::min<std::size_t>({static_cast<std::size_t>(std::max(Len, 0)), Bytes.size(), 8});
  if (N == 0) {
    return "00-00-00-00-00-00";
  }
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string Text;
  for (std::size_t I = 0; I < N; ++I) {
    if (I > 0) {
      Text += '-';
    }
    Text += Hex[Bytes[I] >> 4];
    Text += Hex[Bytes[I] & 0x0F];
  }
  return Text;
}

namespace {

std::string PhysicalAddressText(const MIB_IFROW& Row) {
  // The length is capped while still unsigned; a value above 2147483647 would turn negative in the
  // cast and read as no bytes at all.
  return BytesToMACText(Row.bPhysAddr,
                        static_cast<std::int32_t>(std::min<std::uint32_t>(Row.dwPhysAddrLen, 8)));
}

}  // namespace

bool HasHardwareAddress(const MIB_IFROW& Row) {
  const std::size_t Len = std::min<std::size_t>(Row.dwPhysAddrLen, Row.bPhysAddr.size());
  return std::any_of(Row.bPhysAddr.begin(), Row.bPhysAddr.begin() + Len,
                     [](std::uint8_t B) { return B != 0; });
}

std::string GetIfMACText(const MIB_IFROW& Row) {
  // A row without a usable name still gets a text: its zero bytes, or the all-zero text when its
  // length is 0.
  if (!HasHardwareAddress(Row)) {
    if (std::string Name = GetIfDescription(Row); !Name.empty()) {
      return Name;
    }
  }
  return PhysicalAddressText(Row);
}

std::string GetIfFormerMACText(const MIB_IFROW& Row) {
  if (HasHardwareAddress(Row)) {
    return {};
  }
  return PhysicalAddressText(Row);
}

std::string GetIfDescription(const MIB_IFROW& Row) {
  // Never past the field, even when the length or the terminating zero is missing.
  const std::size_t Limit = std::min<std::size_t>(Row.dwDescrLen, Row.bDescr.size());
  const auto End = std::find(Row.bDescr.begin(), Row.bDescr.begin() + Limit, 0);
  return std::string(Row.bDescr.begin(), End);
}

bool FindInterfaceIndex(const std::string& MAC, std::uint32_t& Index) {
  TMibIfRows Rows;
  GetIfRows(Rows);
  for (const MIB_IFROW& Row : Rows) {
    const std::string Former = GetIfFormerMACText(Row);
    // Interfaces without a hardware address can share one former text, so "00-00-00-00-00-00"
    // finds the one with the lowest index among those with six zero bytes or none. Their names
    // tell them apart.
    if (SameText(GetIfMACText(Row), MAC) || (!Former.empty() && SameText(Former, MAC))) {
      Index = Row.dwIndex;
      return true;
    }
  }
  return false;
}

std::string GetInterfaceIP(std::uint32_t Index) {
  TMibIpAddrRows Rows;
  GetIpAddrRows(Rows);
  for (const MIB_IPADDRROW& Row : Rows) {
    if (Row.dwIndex == Index) {
      return IPToText(Row.dwAddr);
    }
  }
  return {};
}

INetInterfacePlatform& NetInterfacePlatform() {
  return TNetInterfaces::Get();
}

std::shared_ptr<INetInterfacePlatform> SetNetInterfacePlatform(
    std::shared_ptr<INetInterfacePlatform> Platform) {
  Loaded = false;
  // Cached names belong to the tree of the platform being replaced, where the same index may mean
  // another interface.
  NameByIndex.clear();
  return TNetInterfaces::Install(std::move(Platform));
}
