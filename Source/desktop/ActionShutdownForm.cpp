#include "desktop/ActionShutdownForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "desktop/ActionEditorKit.h"

TForm_ActionShutdown::TForm_ActionShutdown(QWidget* Parent) : QWidget(Parent) {
  CheckBox_Force = new QCheckBox("Force applications to close upon shutdown", this);
  CheckBox_Force->setObjectName("CheckBox_Force");
  Label1 = MakeNote(this, "Label1", ForceNoteText);

  auto* Column = new QVBoxLayout(this);
  Column->addWidget(CheckBox_Force);
  Column->addSpacing(6);
  Column->addWidget(Label1);
  Column->addStretch(1);
}
