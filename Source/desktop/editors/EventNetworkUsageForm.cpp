/*
 * Builds the network usage form and keeps its interface list in step with the system.
 * SystemInterfaceTable reads the rows, RefreshInterfaces puts them into the combo box and into
 * Interfaces at the same positions, and GetInterfaceMAC uses the selected position to find the
 * row. Each real showing refreshes the list. A hidden child control passes the MAC text in and out
 * as a Qt property, so reading and writing it run the same two form methods.
 */
#include "desktop/editors/EventNetworkUsageForm.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "desktop/MyModulesWidgets.h"
#include "desktop/editors/KvEditorWidget.h"
#include "desktop/editors/UpDown.h"
#include "system/MyIP.h"
#include "system/MyModulesText.h"

namespace {

// String resources
constexpr const char* SNoIpHelper = "Not able to load IP Helper library";
constexpr const char* IpHelperSource = "/sys/class/net";

QString Q(const std::string& S) {
  return QString::fromUtf8(S.data(), qsizetype(S.size()));
}

// Takes a unit label that already has its parent. The row itself has none until the caller adds it
// to the grid.
QHBoxLayout* FieldRow(const TUpDownField& F, QLabel* Unit) {
  auto* Row = new QHBoxLayout;
  Row->setSpacing(2);
  F.Edit->setFixedWidth(DesignPixels(*F.Edit, 44));
  Row->addWidget(F.Edit);
  Row->addWidget(F.Stepper);
  Row->addSpacing(4);
  Row->addWidget(Unit);
  Row->addStretch(1);
  return Row;
}

}  // namespace

std::optional<TNetworkInterfaceRows> SystemInterfaceTable() {
  // Loading is tried only when it has not succeeded yet, so a failed attempt can be repeated by
  // the next call. A failure gives no table at all, which callers tell apart from a table with no
  // rows.
  if (!IpHelperLoaded() && !LoadIpHelper()) {
    return std::nullopt;
  }
  TMibIfRows IfRows;
  GetIfRows(IfRows);
  TNetworkInterfaceRows Rows;
  for (const MIB_IFROW& Row : IfRows) {
    Rows.push_back({GetIfMACText(Row), GetInterfaceIP(Row.dwIndex), GetIfDescription(Row),
                    GetIfFormerMACText(Row)});
  }
  return Rows;
}

// The combo box stays empty here; it is first filled by SetInterfaceMAC or by the first showing,
// and until then GetInterfaceMAC returns an empty text.
TForm_EventNetworkUsage::TForm_EventNetworkUsage(QWidget* Parent) : QWidget(Parent) {
  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(6, 6, 6, 6);
  Column->setSpacing(4);

  Column->addWidget(NamedLabel(this, "Label1", "Network Interface:"));
  CB_Interface = new QComboBox(this);
  CB_Interface->setObjectName("CB_Interface");
  CB_Interface->setAcceptDrops(false);
  Column->addWidget(CB_Interface);
  Column->addSpacing(4);

  auto* Grid = new QGridLayout;
  Grid->setHorizontalSpacing(6);
  Grid->setVerticalSpacing(4);
  Column->addLayout(Grid);
  Grid->addWidget(NamedLabel(this, "Label2", "Usage goes below:"), 0, 0);
  const TUpDownField Usage = MakeUpDownField(this, "Edit_Usage", "UpDown_Usage", 1, 9999, 5, 4);
  Edit_Usage = Usage.Edit;
  UpDown_Usage = Usage.Stepper;
  Grid->addLayout(FieldRow(Usage, NamedLabel(this, "Label3", "(KB/s)")), 0, 1);
  Grid->addWidget(NamedLabel(this, "Label4", "For the duration of:"), 1, 0);
  const TUpDownField Seconds =
      MakeUpDownField(this, "Edit_Seconds", "UpDown_Seconds", 1, 9999, 10, 4);
  Edit_Seconds = Seconds.Edit;
  UpDown_Seconds = Seconds.Stepper;
  Grid->addLayout(FieldRow(Seconds, NamedLabel(this, "Label5", "(seconds)")), 1, 1);
  Grid->setColumnStretch(1, 1);

  auto* TrafficRow = new QHBoxLayout;
  Column->addLayout(TrafficRow);
  Column->addStretch(1);
  TrafficRow->addWidget(NamedLabel(this, "Label6", "Traffic:"));
  // Made in their tab order (Upload first), shown left to right from Total.
  RB_Upload = new QRadioButton("Upload", this);
  RB_Upload->setObjectName("RB_Upload");
  RB_Download = new QRadioButton("Download", this);
  RB_Download->setObjectName("RB_Download");
  RB_Total = new QRadioButton("Total", this);
  RB_Total->setObjectName("RB_Total");
  auto* Group = new QButtonGroup(this);
  Group->addButton(RB_Total);
  Group->addButton(RB_Download);
  Group->addButton(RB_Upload);
  RB_Total->setChecked(true);
  TrafficRow->addWidget(RB_Total);
  TrafficRow->addWidget(RB_Download);
  TrafficRow->addWidget(RB_Upload);
  TrafficRow->addStretch(1);

  // As a child of the form it can be found by its object name, and it is deleted with the form, so
  // its pointer back needs no owner.
  auto* MAC = new TInterfaceMACControl(this);
  MAC->setObjectName("InterfaceMAC");
  RefuseDropsInFields(this);
}

bool TForm_EventNetworkUsage::CheckIpHelper() {
  // An unset provider counts as a failure, while a table without rows counts as success. The rows
  // are dropped here; the list is not refreshed.
  if (ListInterfaces && ListInterfaces()) {
    return true;
  }
  Warn(this, QString(SNoIpHelper) + ": " + IpHelperSource);
  return false;
}

void TForm_EventNetworkUsage::RefreshInterfaces(const std::string& WantedMAC) {
  // Closing the warning re-activates the dialog; that must not ask again.
  if (Refreshing) {
    return;
  }
  // Held until the end and reset on each way out. A return that left it set would turn every later
  // refresh into a no-op.
  Refreshing = true;
  std::optional<TNetworkInterfaceRows> Rows;
  if (ListInterfaces) {
    Rows = ListInterfaces();
  }
  // Checked before the combo box or Interfaces is touched, so a failed read leaves the old entries
  // and their rows matching.
  if (!Rows) {
    Warn(this, QString(SNoIpHelper) + ": " + IpHelperSource);
    Refreshing = false;
    return;
  }
  // Must be read before the list is cleared, since clearing resets the index to -1.
  int Wanted = CB_Interface->currentIndex();
  int Found = -1, FoundFormer = -1;
  // Listeners of the combo box see none of the passing states between clearing and the final
  // selection, nor the final selection itself.
  const QSignalBlocker Block(CB_Interface);
  CB_Interface->clear();
  Interfaces = std::move(*Rows);
  for (std::size_t I = 0; I < Interfaces.size(); ++I) {
    const TNetworkInterfaceRow& Row = Interfaces[I];
    CB_Interface->addItem(QString("[%1] %2").arg(Q(Row.Address), Q(Row.Description)));
    if (WantedMAC.empty()) {
      continue;
    }
    // A current match overwrites an earlier one, while a former match keeps the first. If row 1
    // matches only by its former text and row 3 by its current text, Found is 3, FoundFormer is 1,
    // and row 3 wins.
    if (SameText(Row.MACText, WantedMAC)) {
      Found = static_cast<int>(I);
    } else if (FoundFormer < 0 && !Row.FormerMACText.empty() &&
               SameText(Row.FormerMACText, WantedMAC)) {
      FoundFormer = static_cast<int>(I);
    }
  }
  if (Found >= 0) {
    Wanted = Found;
  } else if (FoundFormer >= 0) {
    Wanted = FoundFormer;
  }
  // The old position may no longer exist. With position 2 kept and only 2 rows now, 2 is out of
  // range and entry 0 is selected; with no rows the index becomes -1.
  if (Wanted >= 0 && Wanted < CB_Interface->count()) {
    CB_Interface->setCurrentIndex(Wanted);
  } else {
    CB_Interface->setCurrentIndex(CB_Interface->count() > 0 ? 0 : -1);
  }
  Refreshing = false;
}

void TForm_EventNetworkUsage::SetInterfaceMAC(const std::string& MAC) {
  RefreshInterfaces(MAC);
}

std::string TForm_EventNetworkUsage::GetInterfaceMAC() const {
  const int I = CB_Interface->currentIndex();
  // An index of -1 means no selection, and the second test keeps the access inside Interfaces.
  if (I < 0 || static_cast<std::size_t>(I) >= Interfaces.size()) {
    return {};
  }
  return Interfaces[static_cast<std::size_t>(I)].MACText;
}

void TForm_EventNetworkUsage::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // A restore from minimised is no new showing.
  if (!Event->spontaneous()) {
    // The empty text skips the MAC matching, so a selection made before the showing is kept by its
    // position.
    RefreshInterfaces({});
  }
}

TInterfaceMACControl::TInterfaceMACControl(TForm_EventNetworkUsage* AForm)
    : QWidget(AForm), Form(AForm) {
  setFocusPolicy(Qt::NoFocus);
  // Hidden explicitly, so that showing the form does not show this child along with it.
  hide();
}

QString TInterfaceMACControl::mac() const {
  return Q(Form->GetInterfaceMAC());
}

void TInterfaceMACControl::setMac(const QString& MAC) {
  Form->SetInterfaceMAC(MAC.toUtf8().toStdString());
}
