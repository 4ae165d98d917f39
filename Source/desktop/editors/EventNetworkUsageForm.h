#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/editors/ActionEditorKit.h"

class QComboBox;
class QLineEdit;
class QRadioButton;
class UpDown;

// One row of the system's interface table, as the interface list needs it.
struct TNetworkInterfaceRow {
  // What the interface is stored as: two upper-case hexadecimal digits per byte joined by "-",
  // or the interface's name when it has no hardware address.
  std::string MACText;
  // The interface's first IPv4 address in dotted form; empty when it has none.
  std::string Address;
  std::string Description;
  // For an interface without a hardware address, the all-zero MAC text older settings hold for
  // it; empty otherwise.
  std::string FormerMACText;
};
using TNetworkInterfaceRows = std::vector<TNetworkInterfaceRow>;
// The interface table in the order of the interface index; none when it cannot be read.
using TInterfaceTableProvider = std::function<std::optional<TNetworkInterfaceRows>()>;

// The system's interface table with each interface's lowest IPv4 address; none when the
// interface tree cannot be read.
std::optional<TNetworkInterfaceRows> SystemInterfaceTable();

// The editor of the Network Usage event: the interface, the traffic level and how long it must
// stay below it, and which traffic counts.
class TForm_EventNetworkUsage : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_EventNetworkUsage(QWidget* Parent = nullptr);

  // True when the interface table can be read now; otherwise warns and gives False. Each call
  // tries again.
  bool CheckIpHelper();
  // Lists the interfaces afresh. The entry whose MAC text equals WantedMAC (without regard to
  // case; the last of several) is selected, else the first whose former MAC text does (the one
  // the event watches), else the entry at the position selected before, else the first. When the
  // table cannot be read, the list stays as it was.
  void RefreshInterfaces(const std::string& WantedMAC);
  void SetInterfaceMAC(const std::string& MAC);
  // The MAC text of the interface behind the selected entry; empty when none is selected.
  std::string GetInterfaceMAC() const;

  QComboBox* CB_Interface = nullptr;
  QLineEdit* Edit_Usage = nullptr;
  UpDown* UpDown_Usage = nullptr;
  QLineEdit* Edit_Seconds = nullptr;
  UpDown* UpDown_Seconds = nullptr;
  QRadioButton* RB_Total = nullptr;
  QRadioButton* RB_Download = nullptr;
  QRadioButton* RB_Upload = nullptr;

  // The row behind each entry of CB_Interface: entry i shows row i.
  TNetworkInterfaceRows Interfaces;

  TInterfaceTableProvider ListInterfaces = SystemInterfaceTable;
  TWarning Warn = WarningBox;

 protected:
  // Each showing lists the interfaces again, keeping the selected position.
  void showEvent(QShowEvent* Event) override;

 private:
  bool Refreshing = false;
};

// The selected interface's MAC text as a text control named "InterfaceMAC", so the event reaches
// it through the editor interface: reading gives GetInterfaceMAC, writing runs SetInterfaceMAC.
// Never shown.
class TInterfaceMACControl : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString mac READ mac WRITE setMac USER true)

 public:
  explicit TInterfaceMACControl(TForm_EventNetworkUsage* Form);

  QString mac() const;
  void setMac(const QString& MAC);

 private:
  TForm_EventNetworkUsage* Form;
};
