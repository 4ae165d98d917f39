/*
 * Builds a form with a free-text host field and, below it, a seconds field with its stepper and
 * unit. The constructor only lays out the controls and stores the edits and the stepper in public
 * fields; the host text is neither checked nor looked up here.
 */
#include "desktop/editors/EventPingStopsForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "desktop/MyModulesWidgets.h"
#include "desktop/editors/ActionEditorKit.h"
#include "desktop/editors/UpDown.h"

TForm_EventPingStops::TForm_EventPingStops(QWidget* Parent) : QWidget(Parent) {
  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(6, 6, 6, 6);
  Column->setSpacing(4);

  auto* Label3 = new QLabel("Host name or IP address of the server:", this);
  Label3->setObjectName("Label3");
  Column->addWidget(Label3);
  HostEditor = new QLineEdit(this);
  HostEditor->setObjectName("HostEditor");
  Column->addWidget(HostEditor);
  Column->addSpacing(4);

  auto* Label1 = new QLabel("Trigger when not responding for:", this);
  Label1->setObjectName("Label1");
  Column->addWidget(Label1);
  auto* SecondsRow = new QHBoxLayout;
  SecondsRow->setSpacing(2);
  Column->addLayout(SecondsRow);
  Column->addStretch(1);
  // The range starts at 1, so stepping cannot reach a wait of zero seconds, and its top, 9999,
  // just fits the four digits that may be typed.
  const TUpDownField F = MakeUpDownField(this, "SecondsEditor", "SecondsUpDown", 1, 9999, 10, 4);
  SecondsEditor = F.Edit;
  SecondsUpDown = F.Stepper;
  SecondsEditor->setFixedWidth(DesignPixels(*SecondsEditor, 44));
  SecondsRow->addWidget(SecondsEditor);
  SecondsRow->addWidget(SecondsUpDown);
  SecondsRow->addSpacing(4);
  auto* Label2 = new QLabel("(s)", this);
  Label2->setObjectName("Label2");
  SecondsRow->addWidget(Label2);
  SecondsRow->addStretch(1);

  // Runs after both edits exist, as it is given only the form and not the fields.
  RefuseDropsInFields(this);
}
