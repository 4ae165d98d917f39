#include "desktop/editors/ActionKillProcessForm.h"

#include <QLabel>
#include <QVBoxLayout>

TForm_ActionKillProcess::TForm_ActionKillProcess(QWidget* Parent) : QWidget(Parent) {
  Label2 = new QLabel("Name of the process:", this);
  Label2->setObjectName("Label2");
  ComboBox_Title = new TDropDownComboBox(this);
  ComboBox_Title->setObjectName("ComboBox_Title");

  auto* Column = new QVBoxLayout(this);
  Column->addWidget(Label2);
  Column->addWidget(ComboBox_Title);
  Column->addStretch(1);

  connect(ComboBox_Title, &TDropDownComboBox::aboutToPopup, this,
          &TForm_ActionKillProcess::ComboBox_TitleDropDown);
}

void TForm_ActionKillProcess::ComboBox_TitleDropDown() {
  RefillKeepingText(ComboBox_Title, ListProcesses());
}
