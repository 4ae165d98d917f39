/*
 * Builds a small form with a percentage field, its stepper and a check box that starts checked.
 * The constructor does all the work and keeps the edit, the stepper and the check box in public
 * fields, through which their values can be read and set later.
 */
#include "desktop/editors/EventBatteryLowForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "desktop/MyModulesWidgets.h"
#include "desktop/editors/UpDown.h"

TForm_EventBatteryLow::TForm_EventBatteryLow() {
  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(6, 6, 6, 6);
  Column->setSpacing(4);
  auto* Row = new QHBoxLayout;
  Row->setSpacing(2);
  Column->addLayout(Row);

  Row->addWidget(new QLabel("Trigger when below:", this));
  Row->addSpacing(6);
  // The range is 1..99, so neither 0 nor 100 can be reached by stepping, and two digits are enough
  // to type any value in it.
  const TUpDownField F = MakeUpDownField(this, "PercentageEditor", "PercentageUpDown", 1, 99, 5, 2);
  PercentageEditor = F.Edit;
  PercentageUpDown = F.Stepper;
  PercentageEditor->setFixedWidth(DesignPixels(*PercentageEditor, 28));
  Row->addWidget(PercentageEditor);
  Row->addWidget(PercentageUpDown);
  Row->addSpacing(4);
  Row->addWidget(new QLabel("(%)", this));
  Row->addStretch(1);

  const QString OfflineText = "Trigger event only when running on battery";
  CheckBox_OfflineOnly = new QCheckBox(OfflineText, this);
  CheckBox_OfflineOnly->setObjectName("CheckBox_OfflineOnly");
  CheckBox_OfflineOnly->setToolTip(OfflineText);
  CheckBox_OfflineOnly->setChecked(true);
  Column->addWidget(CheckBox_OfflineOnly);
  Column->addStretch(1);
}
