/*
 * Builds the process form and refills its name list each time the list is about to open. The combo
 * box signals the opening, ProcessesListDropDown asks ListProcesses for the names and enters them,
 * and the choice is left open until the user picks one. The trigger buttons and the check interval
 * are plain controls that nothing here reacts to.
 */
#include "desktop/editors/EventProcessForm.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "desktop/editors/UpDown.h"

TForm_EventProcess::TForm_EventProcess(QWidget* Parent) : QWidget(Parent) {
  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(6, 6, 6, 6);
  Column->setSpacing(4);

  // Created in tab order.
  Column->addWidget(NamedLabel(this, "Label1", "Process name:"));
  ProcessesList = new TDropDownComboBox(this);
  ProcessesList->setObjectName("ProcessesList");
  Column->addWidget(ProcessesList);
  Column->addSpacing(4);

  auto* TriggerRow = new QHBoxLayout;
  Column->addLayout(TriggerRow);
  TriggerRow->addWidget(NamedLabel(this, "Label2", "Trigger when:"));
  RB_Starts = new QRadioButton("Starts", this);
  RB_Starts->setObjectName("RB_Starts");
  RB_Stops = new QRadioButton("Stops", this);
  RB_Stops->setObjectName("RB_Stops");
  auto* Group = new QButtonGroup(this);
  Group->addButton(RB_Starts);
  Group->addButton(RB_Stops);
  RB_Starts->setChecked(true);
  TriggerRow->addWidget(RB_Starts);
  TriggerRow->addWidget(RB_Stops);
  TriggerRow->addStretch(1);

  const TUpDownField F = AddCheckEveryRow(this, Column);
  SecondsEditor = F.Edit;
  SecondsUpDown = F.Stepper;

  // Filling at this moment rather than in the constructor means the list shows the processes
  // running when it is opened.
  connect(ProcessesList, &TDropDownComboBox::aboutToPopup, this,
          &TForm_EventProcess::ProcessesListDropDown);
  RefuseDropsInFields(this);
}

void TForm_EventProcess::ProcessesListDropDown() {
  // Opening the list starts from nothing: the typed name goes too.
  const QSignalBlocker Block(ProcessesList);
  ProcessesList->clear();
  ProcessesList->clearEditText();
  // The names are entered in the order and number the provider gives, so a name can appear more
  // than once. If no name is picked afterwards, the field stays empty.
  for (const std::string& Name : ListProcesses()) {
    ProcessesList->addItem(QString::fromUtf8(Name.data(), qsizetype(Name.size())));
  }
  // Filling an empty combo selects its first entry; the edit stays empty, as after clearing.
  ProcessesList->setCurrentIndex(-1);
  ProcessesList->clearEditText();
}
