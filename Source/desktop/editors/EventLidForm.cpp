/*
 * Builds one row with a caption and two radio buttons, with Closes chosen at first. The exclusive
 * group keeps one of the two chosen, so reading either button tells the setting.
 */
#include "desktop/editors/EventLidForm.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "desktop/editors/ActionEditorKit.h"

TForm_EventLid::TForm_EventLid(QWidget* Parent) : QWidget(Parent) {
  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(6, 6, 6, 6);
  Column->setSpacing(4);

  auto* Row = new QHBoxLayout;
  Column->addLayout(Row);
  auto* Label1 = new QLabel("Trigger when lid:", this);
  Label1->setObjectName("Label1");
  Row->addWidget(Label1);
  RB_LidOpens = new QRadioButton("Opens", this);
  RB_LidOpens->setObjectName("RB_LidOpens");
  RB_LidCloses = new QRadioButton("Closes", this);
  RB_LidCloses->setObjectName("RB_LidCloses");
  auto* Group = new QButtonGroup(this);
  Group->addButton(RB_LidOpens);
  Group->addButton(RB_LidCloses);
  // Set explicitly, as an exclusive group does not choose a button by itself and would start with
  // none.
  RB_LidCloses->setChecked(true);
  Row->addWidget(RB_LidOpens);
  Row->addWidget(RB_LidCloses);
  Row->addStretch(1);
  Column->addStretch(1);
}
