#include "desktop/editors/ActionExitWindowsForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "desktop/editors/ActionEditorKit.h"

TForm_ActionExitWindows::TForm_ActionExitWindows(const QString& ForceCaption, QWidget* Parent)
    : QWidget(Parent) {
  CheckBox_Force = new QCheckBox(ForceCaption, this);
  CheckBox_Force->setObjectName("CheckBox_Force");
  Label1 = MakeNote(this, "Label1",
                    "Note: Force option must be used in order to control computer in a locked "
                    "state!");

  auto* Column = new QVBoxLayout(this);
  Column->addWidget(CheckBox_Force);
  Column->addSpacing(6);
  Column->addWidget(Label1);
  Column->addStretch(1);
}
