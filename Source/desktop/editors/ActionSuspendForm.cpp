#include "desktop/editors/ActionSuspendForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "desktop/editors/ActionEditorKit.h"

TForm_ActionSuspend::TForm_ActionSuspend(QWidget* Parent) : QWidget(Parent) {
  CB_DisableWakeEvent = new QCheckBox("Disable wake event", this);
  CB_DisableWakeEvent->setObjectName("CB_DisableWakeEvent");
  CB_Force = new QCheckBox("Force critical suspend state", this);
  CB_Force->setObjectName("CB_Force");
  Label_Hint = MakeNote(this, "Label_Hint", "Note: It is not recommended to use Force option!");

  auto* Column = new QVBoxLayout(this);
  Column->addWidget(CB_DisableWakeEvent);
  Column->addWidget(CB_Force);
  Column->addSpacing(6);
  Column->addWidget(Label_Hint);
  Column->addStretch(1);
}
