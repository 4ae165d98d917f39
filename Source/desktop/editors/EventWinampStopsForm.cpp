#include "desktop/editors/EventWinampStopsForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "desktop/MyModulesWidgets.h"
#include "desktop/editors/UpDown.h"

TForm_EventWinampStops::TForm_EventWinampStops() {
  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(6, 6, 6, 6);
  Column->setSpacing(4);
  auto* Row = new QHBoxLayout;
  Row->setSpacing(2);
  Column->addLayout(Row);
  Column->addStretch(1);

  Row->addWidget(new QLabel("Check every:", this));
  Row->addSpacing(6);
  const TUpDownField F = MakeUpDownField(this, "SecondsEditor", "SecondsUpDown", 1, 999, 10, 3);
  SecondsEditor = F.Edit;
  SecondsUpDown = F.Stepper;
  SecondsEditor->setFixedWidth(DesignPixels(*SecondsEditor, 36));
  Row->addWidget(SecondsEditor);
  Row->addWidget(SecondsUpDown);
  Row->addSpacing(4);
  Row->addWidget(new QLabel("(seconds)", this));
  Row->addStretch(1);
}
