#include "desktop/editors/ActionRunProgramForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TForm_ActionRunProgram::TForm_ActionRunProgram(QWidget* Parent) : QWidget(Parent) {
  Label1 = new QLabel("Command:", this);
  Label1->setObjectName("Label1");
  Edit_Command = new QLineEdit(this);
  Edit_Command->setObjectName("Edit_Command");
  SpeedButton_Select = MakeGlyphButton(this, "SpeedButton_Select", QStyle::SP_DirOpenIcon);
  CheckBox_Wait = new QCheckBox("Wait until execution finishes", this);
  CheckBox_Wait->setObjectName("CheckBox_Wait");
  Label2 = MakeNote(this, "Label2",
                    "Note: You must enquote all parts of your command which contain spaces, for "
                    "example: \"/opt/my program/run\" \"my parameter\".");

  auto* Column = new QVBoxLayout(this);
  Column->addWidget(Label1);
  auto* CommandRow = new QHBoxLayout;
  CommandRow->setSpacing(2);
  CommandRow->addWidget(Edit_Command, 1);
  CommandRow->addWidget(SpeedButton_Select);
  Column->addLayout(CommandRow);
  Column->addWidget(CheckBox_Wait);
  Column->addSpacing(6);
  Column->addWidget(Label2);
  Column->addStretch(1);

  connect(SpeedButton_Select, &QToolButton::clicked, this, &TForm_ActionRunProgram::SelectFile);
  setAcceptDrops(true);
  RefuseDropsInFields(this);
}

void TForm_ActionRunProgram::SelectFile() {
  if (const auto Path = PickFile(this, QString(), {AllFilesFilter, ProgramsFilter})) {
    Edit_Command->setText(*Path);
  }
}

void TForm_ActionRunProgram::WMDropFiles(const QString& Path) {
  QString Quoted = Path;
  Quoted.replace('"', "\"\"");
  Edit_Command->setText('"' + Quoted + '"');
}

void TForm_ActionRunProgram::dragEnterEvent(QDragEnterEvent* Event) {
  AcceptFileDrag(Event);
}

void TForm_ActionRunProgram::dropEvent(QDropEvent* Event) {
  TakeFileDrop(Event, this, [this](const QString& Path) { WMDropFiles(Path); });
}
