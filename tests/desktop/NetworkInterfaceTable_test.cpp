// The Network Usage editor's interface list as the system's interface routines give it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>

#include "desktop/editors/EventNetworkUsageForm.h"
#include "kit/FakeNetInterfaces.h"
#include "kit/FakeSysfsNet.h"
#include "system/MyIP.h"

namespace {

struct NetworkInterfaceTable : ::testing::Test {
  TFakeSysfsNet Tree;
  NetworkInterfaceTable() {
    Tree.Add("eth0", 2, "de:ad:be:ef:00:01", 6);
    Tree.Add("lo", 1, "00:00:00:00:00:00", 6);
    Tree.Add("tun0", 3, "", 0);
    Tree.Add("wg0", 4, "", -1);
    UseNetInterfaces(Tree.Root,
                     std::vector<TIfAddress>{{"lo", {127, 0, 0, 1}}, {"eth0", {192, 168, 1, 20}}});
  }
  ~NetworkInterfaceTable() override { SetNetInterfacePlatform(nullptr); }
};

TEST_F(NetworkInterfaceTable, RowsInIndexOrderWithTheirAddresses) {
  const std::optional<TNetworkInterfaceRows> Rows = SystemInterfaceTable();
  ASSERT_TRUE(Rows.has_value());
  struct TRow {
    const char* MACText;
    const char* Address;
    const char* Description;
    const char* FormerMACText;
  };
  const TRow Want[] = {
      // Interfaces without a hardware address are known by their names.
      {"lo", "127.0.0.1", "lo", "00-00-00-00-00-00"},
      {"DE-AD-BE-EF-00-01", "192.168.1.20", "eth0", ""},
      {"tun0", "", "tun0", "00-00-00-00-00-00"},
      {"wg0", "", "wg0", "00-00-00-00-00-00"},
  };
  ASSERT_EQ(Rows->size(), std::size(Want));
  for (std::size_t I = 0; I < Rows->size(); ++I) {
    SCOPED_TRACE(Want[I].Description);
    EXPECT_EQ((*Rows)[I].MACText, Want[I].MACText);
    EXPECT_EQ((*Rows)[I].Address, Want[I].Address);
    EXPECT_EQ((*Rows)[I].Description, Want[I].Description);
    EXPECT_EQ((*Rows)[I].FormerMACText, Want[I].FormerMACText);
  }
}

TEST_F(NetworkInterfaceTable, NoneWithoutTheInterfaceTree) {
  UseNetInterfaces(Tree.Root + "/missing");
  EXPECT_FALSE(SystemInterfaceTable().has_value());
}

TEST_F(NetworkInterfaceTable, EditorSelectsAndStoresWhatTheEventWatches) {
  TForm_EventNetworkUsage Form;
  Form.Warn = [](QWidget*, const QString& Text) { ADD_FAILURE() << Text.toStdString(); };
  struct TRow {
    const char* Stored;
    int Selected;
    const char* StoredAgain;
  };
  const TRow Rows[] = {
      {"wg0", 3, "wg0"},
      {"tun0", 2, "tun0"},
      {"de-ad-be-ef-00-01", 1, "DE-AD-BE-EF-00-01"},
      // Older settings: the first interface without a hardware address, as the event takes it.
      {"00-00-00-00-00-00", 0, "lo"},
  };
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.Stored);
    Form.CB_Interface->setCurrentIndex(3);
    Form.SetInterfaceMAC(R.Stored);
    EXPECT_EQ(Form.CB_Interface->currentIndex(), R.Selected);
    EXPECT_EQ(Form.GetInterfaceMAC(), R.StoredAgain);
    std::uint32_t Index = 0;
    ASSERT_TRUE(FindInterfaceIndex(Form.GetInterfaceMAC(), Index));
    EXPECT_EQ(Index, static_cast<std::uint32_t>(R.Selected + 1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs the program outside the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
