// The Network Usage editor's interface list as the system's interface routines give it.

#include <gtest/gtest.h>

#include "desktop/EventNetworkUsageForm.h"
#include "kit/FakeSysfsNet.h"
#include "system/MyIP.h"

namespace {

struct NetworkInterfaceTable : ::testing::Test {
  TFakeSysfsNet Tree;
  NetworkInterfaceTable() {
    Tree.Add("eth0", 2, "de:ad:be:ef:00:01", 6);
    Tree.Add("lo", 1, "00:00:00:00:00:00", 6);
    Tree.Add("tun0", 3, "", 0);
    SetNetSysfsRoot(Tree.Root);
    SetIfAddressSource([] {
      return std::vector<TIfAddress>{{"lo", {127, 0, 0, 1}}, {"eth0", {192, 168, 1, 20}}};
    });
  }
  ~NetworkInterfaceTable() override {
    SetNetSysfsRoot("/sys");
    SetIfAddressSource({});
  }
};

TEST_F(NetworkInterfaceTable, RowsInIndexOrderWithTheirAddresses) {
  const std::optional<TNetworkInterfaceRows> Rows = SystemInterfaceTable();
  ASSERT_TRUE(Rows.has_value());
  ASSERT_EQ(Rows->size(), 3u);
  EXPECT_EQ((*Rows)[0].MACText, "00-00-00-00-00-00");
  EXPECT_EQ((*Rows)[0].Address, "127.0.0.1");
  EXPECT_EQ((*Rows)[0].Description, "lo");
  EXPECT_EQ((*Rows)[1].MACText, "DE-AD-BE-EF-00-01");
  EXPECT_EQ((*Rows)[1].Address, "192.168.1.20");
  EXPECT_EQ((*Rows)[1].Description, "eth0");
  EXPECT_EQ((*Rows)[2].MACText, "00-00-00-00-00-00");
  EXPECT_EQ((*Rows)[2].Address, "");
  EXPECT_EQ((*Rows)[2].Description, "tun0");
}

TEST_F(NetworkInterfaceTable, NoneWithoutTheInterfaceTree) {
  SetNetSysfsRoot(Tree.Root + "/missing");
  EXPECT_FALSE(SystemInterfaceTable().has_value());
}

}  // namespace
