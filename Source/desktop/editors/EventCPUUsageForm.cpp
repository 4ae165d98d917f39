/*
 * Builds a form with a Below/Above choice over a two-row grid of number fields, one for the load
 * and one for the seconds. Each field comes as an edit with its stepper; the constructor stores
 * both in the form's fields, and FieldRow sets them side by side with a unit label. Nothing here
 * reacts to input.
 */
#include "desktop/editors/EventCPUUsageForm.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "desktop/MyModulesWidgets.h"
#include "desktop/editors/UpDown.h"

namespace {

// The returned row has no parent yet, so the caller must add it to a layout, which then owns it.
// The unit label needs Parent at once, as the row cannot give it one at this point.
QHBoxLayout* FieldRow(const TUpDownField& F, int Width, const QString& Unit, QWidget* Parent) {
  auto* Row = new QHBoxLayout;
  Row->setSpacing(2);
  F.Edit->setFixedWidth(DesignPixels(*F.Edit, Width));
  Row->addWidget(F.Edit);
  Row->addWidget(F.Stepper);
  Row->addSpacing(4);
  Row->addWidget(new QLabel(Unit, Parent));
  Row->addStretch(1);
  return Row;
}

}  // namespace

TForm_EventCPUUsage::TForm_EventCPUUsage() {
  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(6, 6, 6, 6);
  Column->setSpacing(4);

  // Created in reading order, which is also the tab order.
  auto* DirectionRow = new QHBoxLayout;
  Column->addLayout(DirectionRow);
  DirectionRow->addWidget(new QLabel("Trigger when usage goes:", this));
  RB_Below = new QRadioButton("Below", this);
  RB_Below->setObjectName("RB_Below");
  RB_Above = new QRadioButton("Above", this);
  RB_Above->setObjectName("RB_Above");
  auto* Group = new QButtonGroup(this);
  Group->addButton(RB_Below);
  Group->addButton(RB_Above);
  // The group is exclusive, so from here on one direction is chosen at any time and choosing the
  // other clears this one.
  RB_Below->setChecked(true);
  DirectionRow->addWidget(RB_Below);
  DirectionRow->addWidget(RB_Above);
  DirectionRow->addStretch(1);

  auto* Grid = new QGridLayout;
  Grid->setHorizontalSpacing(6);
  Grid->setVerticalSpacing(4);
  Column->addLayout(Grid);
  Column->addStretch(1);

  Grid->addWidget(new QLabel("Target usage:", this), 0, 0);
  const TUpDownField Usage = MakeUpDownField(this, "UsageEditor", "UsageUpDown", 1, 99, 5, 2);
  UsageEditor = Usage.Edit;
  UsageUpDown = Usage.Stepper;
  Grid->addLayout(FieldRow(Usage, 28, "(%)", this), 0, 1);

  Grid->addWidget(new QLabel("For the duration of:", this), 1, 0);
  const TUpDownField Seconds =
      MakeUpDownField(this, "SecondsEditor", "SecondsUpDown", 1, 32767, 10, 6);
  SecondsEditor = Seconds.Edit;
  SecondsUpDown = Seconds.Stepper;
  Grid->addLayout(FieldRow(Seconds, 52, "(seconds)", this), 1, 1);
  // Spare width goes to the field column, so the captions keep their natural width and both fields
  // start at the same place.
  Grid->setColumnStretch(1, 1);
}
