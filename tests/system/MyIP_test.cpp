#include "system/MyIP.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/FakeNetInterfaces.h"
#include "kit/FakeSysfsNet.h"

namespace fs = std::filesystem;

namespace {

struct MyIP : ::testing::Test {
  TFakeSysfsNet Tree;

  MyIP() {
    // Directory order differs from index order; names chosen so neither order is alphabetical.
    Tree.Add("wlan0", 3, "00:1a:2b:3c:4d:5e", 6, 0x1'0000'0100ULL, 42);
    Tree.Add("lo", 1, "00:00:00:00:00:00", 6);
    Tree.Add("eth0", 2, "de:ad:be:ef:00:01", 6, 1000, 2000);
    Tree.Add("eth0.10", 6, "de:ad:be:ef:00:01", 6);  // a VLAN shares its parent's MAC
    Tree.Add("tun0", 4, "", 0);
    Tree.Add("ib0", 5, "80:00:02:08:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0a:0b:0c", 20);
    UseNetInterfaces(Tree.Root);
  }
  ~MyIP() override { SetNetInterfacePlatform(nullptr); }
  void Addresses(std::vector<TIfAddress> List) { UseNetInterfaces(Tree.Root, std::move(List)); }
};

TEST_F(MyIP, InterfaceTableComesInIndexOrderWithMacTextsAndNames) {
  ASSERT_TRUE(LoadIpHelper());
  TMibIfRows Rows;
  GetIfRows(Rows);
  struct TRow {
    unsigned Index;
    const char* MAC;
    const char* Descr;
  };
  const TRow Want[] = {
      // Without a hardware address an interface is known by its name.
      {1, "lo", "lo"},
      {2, "DE-AD-BE-EF-00-01", "eth0"},
      {3, "00-1A-2B-3C-4D-5E", "wlan0"},
      {4, "tun0", "tun0"},                    // no hardware address at all
      {5, "80-00-02-08-FE-80-00-00", "ib0"},  // 20 bytes, the first 8 kept
      {6, "DE-AD-BE-EF-00-01", "eth0.10"},
  };
  ASSERT_EQ(Rows.size(), std::size(Want));
  for (std::size_t I = 0; I < Rows.size(); ++I) {
    SCOPED_TRACE(Want[I].Descr);
    EXPECT_EQ(Rows[I].dwIndex, Want[I].Index);
    EXPECT_EQ(GetIfMACText(Rows[I]), Want[I].MAC);
    // Only those without a hardware address have a former text: the one older settings hold.
    const bool Named = Want[I].MAC == std::string(Want[I].Descr);
    EXPECT_EQ(HasHardwareAddress(Rows[I]), !Named);
    EXPECT_EQ(GetIfFormerMACText(Rows[I]), Named ? "00-00-00-00-00-00" : "");
    EXPECT_EQ(GetIfDescription(Rows[I]), Want[I].Descr);
  }
  // The kernel's 64-bit counters keep their low 32 bits, so differences wrap as the event needs.
  EXPECT_EQ(Rows[2].dwInOctets, 0x100u);
  EXPECT_EQ(Rows[2].dwOutOctets, 42u);
  EXPECT_EQ(Rows[1].dwInOctets, 1000u);
  EXPECT_EQ(Rows[1].dwOutOctets, 2000u);
}

TEST_F(MyIP, FindInterfaceIndexTakesTheFirstByIndexWithoutRegardToCase) {
  struct TRow {
    const char* MAC;
    bool Found;
    unsigned Index;
  };
  const TRow Rows[] = {
      {"de-ad-be-ef-00-01", true, 2},  // eth0, not its VLAN at 6
      {"DE-AD-BE-EF-00-01", true, 2},
      {"00-00-00-00-00-00", true, 1},  // lo before tun0
      {"tun0", true, 4},
      {"LO", true, 1},
      {"00-1a-2B-3c-4D-5e", true, 3},
      {"80-00-02-08-FE-80-00-00", true, 5},
      {"DE-AD-BE-EF-00-02", false, 0},
      {"", false, 0},
      {"DE:AD:BE:EF:00:01", false, 0},
  };
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.MAC);
    std::uint32_t Index = 77;
    EXPECT_EQ(FindInterfaceIndex(R.MAC, Index), R.Found);
    EXPECT_EQ(Index, R.Found ? R.Index : 77u);
  }
}

TEST_F(MyIP, GetIfRowFollowsTheInterfaceAndFailsOnceItHasGone) {
  MIB_IFROW Row;
  ASSERT_TRUE(GetIfRow(2, Row));
  EXPECT_EQ(GetIfDescription(Row), "eth0");
  EXPECT_EQ(Row.dwInOctets, 1000u);

  // Counters read afresh at every call.
  Tree.SetCounters("eth0", 5000, 6000);
  ASSERT_TRUE(GetIfRow(2, Row));
  EXPECT_EQ(Row.dwInOctets, 5000u);
  EXPECT_EQ(Row.dwOutOctets, 6000u);

  // Renamed: same index, another name; the old name now names something else.
  fs::rename(Tree.NetDir() + "/eth0", Tree.NetDir() + "/lan0");
  Tree.Add("eth0", 9, "02:00:00:00:00:09", 6);
  ASSERT_TRUE(GetIfRow(2, Row));
  EXPECT_EQ(GetIfDescription(Row), "lan0");
  EXPECT_EQ(Row.dwInOctets, 5000u);

  // Gone: False, and a row whose counters are zero.
  Tree.Remove("lan0");
  Row.dwInOctets = 1;
  EXPECT_FALSE(GetIfRow(2, Row));
  EXPECT_EQ(Row.dwIndex, 2u);
  EXPECT_EQ(Row.dwInOctets, 0u);
  EXPECT_EQ(Row.dwOutOctets, 0u);
  EXPECT_EQ(Row.dwPhysAddrLen, 0u);
  EXPECT_EQ(GetIfDescription(Row), "");
}

TEST_F(MyIP, InterfaceAddressIsTheLowestInNaturalOrder) {
  Addresses({
      {"eth0", {192, 168, 0, 1}},
      {"eth0:1", {10, 0, 0, 9}},  // an alias belongs to eth0
      {"lo", {127, 0, 0, 1}},
      {"gone0", {10, 0, 0, 1}},  // not in the tree: left out
      {"wlan0", {172, 16, 5, 4}},
  });
  EXPECT_EQ(GetInterfaceIP(2), "10.0.0.9");
  EXPECT_EQ(GetInterfaceIP(1), "127.0.0.1");
  EXPECT_EQ(GetInterfaceIP(3), "172.16.5.4");
  EXPECT_EQ(GetInterfaceIP(4), "");  // tun0 has none
  EXPECT_EQ(GetInterfaceIP(99), "");

  TMibIpAddrRows Rows;
  GetIpAddrRows(Rows);
  ASSERT_EQ(Rows.size(), 4u);
  std::vector<std::string> Texts;
  for (const auto& R : Rows)
    Texts.push_back(IPToText(R.dwAddr));
  EXPECT_EQ(Texts,
            (std::vector<std::string>{"10.0.0.9", "127.0.0.1", "172.16.5.4", "192.168.0.1"}));
}

TEST(MyIPText, MacAndAddressTexts) {
  const std::uint8_t Six[] = {0, 26, 43, 60, 77, 94};
  const std::uint8_t Ten[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  struct TRow {
    std::span<const std::uint8_t> Bytes;
    std::int32_t Len;
    const char* Text;
  };
  const TRow Rows[] = {
      {Six, 6, "00-1A-2B-3C-4D-5E"},        {Six, 0, "00-00-00-00-00-00"},
      {Six, -3, "00-00-00-00-00-00"},       {Six, 2, "00-1A"},
      {Six, 9, "00-1A-2B-3C-4D-5E"},         // no further than the bytes given
      {Ten, 10, "01-02-03-04-05-06-07-08"},  // no further than a row's 8 bytes
  };
  for (const TRow& R : Rows)
    EXPECT_EQ(BytesToMACText(R.Bytes, R.Len), R.Text) << R.Len;

  MIB_IFROW Row;
  Row.dwPhysAddrLen = 40;  // longer than the field
  Row.bPhysAddr = {0xAB, 0xCD, 0, 0, 0, 0, 0, 0xEF};
  EXPECT_EQ(GetIfMACText(Row), "AB-CD-00-00-00-00-00-EF");

  // A description filling the whole field without a terminating zero stops at its end.
  Row.bDescr.fill('x');
  Row.dwDescrLen = 1000;
  EXPECT_EQ(GetIfDescription(Row), std::string(256, 'x'));
  Row.dwDescrLen = 0;
  EXPECT_EQ(GetIfDescription(Row), "");

  EXPECT_EQ(IPToText(0), "0.0.0.0");
  EXPECT_EQ(IPToText(0x0100007F), "127.0.0.1");
  EXPECT_EQ(IPToText(0xFFFFFFFF), "255.255.255.255");
}

TEST_F(MyIP, LoadingFailsWithoutTheTreeAndTriesAgain) {
  UseNetInterfaces(Tree.Root + "/missing");
  EXPECT_FALSE(LoadIpHelper());
  EXPECT_FALSE(IpHelperLoaded());
  TMibIfRows Rows(3);
  GetIfRows(Rows);
  EXPECT_TRUE(Rows.empty());
  std::uint32_t Index = 5;
  EXPECT_FALSE(FindInterfaceIndex("00-00-00-00-00-00", Index));
  EXPECT_EQ(Index, 5u);

  fs::create_directories(Tree.Root + "/missing/class/net");
  EXPECT_TRUE(LoadIpHelper());
  EXPECT_TRUE(IpHelperLoaded());
  EXPECT_EQ(IpHelperLibraryName(), Tree.Root + "/missing/class/net");
  UnloadIpHelper();
  EXPECT_FALSE(IpHelperLoaded());
}

TEST(MyIPSystem, LoopbackOfThisMachine) {
  SetNetInterfacePlatform(nullptr);
  ASSERT_TRUE(LoadIpHelper());
  std::uint32_t Index = 0;
  ASSERT_TRUE(FindInterfaceIndex("00-00-00-00-00-00", Index));
  MIB_IFROW Row;
  ASSERT_TRUE(GetIfRow(Index, Row));
  EXPECT_EQ(GetIfDescription(Row), "lo");
  EXPECT_EQ(GetInterfaceIP(Index), "127.0.0.1");
}

}  // namespace
