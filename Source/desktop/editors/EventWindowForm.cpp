#include "desktop/editors/EventWindowForm.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "desktop/editors/UpDown.h"

TForm_EventWindow::TForm_EventWindow(QWidget* Parent) : QWidget(Parent) {
  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(6, 6, 6, 6);
  Column->setSpacing(4);

  // Created in tab order.
  Column->addWidget(NamedLabel(this, "Label1", "Title of the window:"));
  ComboBox_Titles = new TDropDownComboBox(this);
  ComboBox_Titles->setObjectName("ComboBox_Titles");
  Column->addWidget(ComboBox_Titles);
  Label2 = NamedLabel(this, "Label2", "Hint: you may use wildcards: *, ?, []");
  Column->addWidget(Label2);
  Column->addSpacing(4);

  auto* TriggerRow = new QHBoxLayout;
  Column->addLayout(TriggerRow);
  TriggerRow->addWidget(NamedLabel(this, "Label5", "Trigger when:"));
  RB_Opens = new QRadioButton("Opens", this);
  RB_Opens->setObjectName("RB_Opens");
  RB_Closes = new QRadioButton("Closes", this);
  RB_Closes->setObjectName("RB_Closes");
  auto* Group = new QButtonGroup(this);
  Group->addButton(RB_Opens);
  Group->addButton(RB_Closes);
  RB_Opens->setChecked(true);
  TriggerRow->addWidget(RB_Opens);
  TriggerRow->addWidget(RB_Closes);
  TriggerRow->addStretch(1);

  const TUpDownField F = AddCheckEveryRow(this, Column);
  SecondsEditor = F.Edit;
  SecondsUpDown = F.Stepper;

  connect(ComboBox_Titles, &TDropDownComboBox::aboutToPopup, this,
          &TForm_EventWindow::ComboBox_TitlesDropDown);
  RefuseDropsInFields(this);
}

void TForm_EventWindow::ComboBox_TitlesDropDown() {
  RefillKeepingText(ComboBox_Titles, ListWindows());
}
