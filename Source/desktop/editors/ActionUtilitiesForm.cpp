#include "desktop/editors/ActionUtilitiesForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "desktop/MyModulesWidgets.h"
#include "desktop/editors/ActionEditorKit.h"
#include "desktop/editors/UpDown.h"

TForm_ActionUtilities::TForm_ActionUtilities(QWidget* Parent) : QWidget(Parent) {
  RB_CloseApplication = new QRadioButton("Close application", this);
  RB_CloseApplication->setObjectName("RB_CloseApplication");
  RB_RestartEvents = new QRadioButton("Restart events", this);
  RB_RestartEvents->setObjectName("RB_RestartEvents");
  RB_Pause = new QRadioButton("Pause execution:", this);
  RB_Pause->setObjectName("RB_Pause");
  const TUpDownField Pause =
      MakeUpDownField(this, "Edit_PauseSeconds", "UD_PauseSeconds", 0, 9999, 10, 0);
  Edit_PauseSeconds = Pause.Edit;
  UD_PauseSeconds = Pause.Stepper;
  Edit_PauseSeconds->setFixedWidth(DesignPixels(*Edit_PauseSeconds, 44));

  auto* Column = new QVBoxLayout(this);
  Column->addWidget(RB_CloseApplication);
  Column->addWidget(RB_RestartEvents);
  auto* PauseRow = new QHBoxLayout;
  PauseRow->setSpacing(2);
  PauseRow->addWidget(RB_Pause);
  PauseRow->addSpacing(6);
  PauseRow->addWidget(Edit_PauseSeconds);
  PauseRow->addWidget(UD_PauseSeconds);
  PauseRow->addSpacing(4);
  PauseRow->addWidget(new QLabel("(seconds)", this));
  PauseRow->addStretch(1);
  Column->addLayout(PauseRow);
  Column->addStretch(1);
}
