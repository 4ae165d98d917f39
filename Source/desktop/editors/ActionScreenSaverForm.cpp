#include "desktop/editors/ActionScreenSaverForm.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QRadioButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A screen saver here is a program: a regular file that may be executed.
bool IsScreenSaverProgram(const QString& Path) {
  const QFileInfo Info(Path);
  return Info.isFile() && Info.isExecutable();
}

}  // namespace

TForm_ActionScreenSaver::TForm_ActionScreenSaver(QWidget* Parent) : QWidget(Parent) {
  RB_UseSystem = new QRadioButton("Use system screen saver", this);
  RB_UseSystem->setObjectName("RB_UseSystem");
  RB_UseSystem->setChecked(true);
  RB_UseCustom = new QRadioButton("Use custom screen saver:", this);
  RB_UseCustom->setObjectName("RB_UseCustom");
  CB_ScreenSavers = new TDropDownComboBox(this);
  CB_ScreenSavers->setObjectName("CB_ScreenSavers");
  SB_Browse = MakeGlyphButton(this, "SB_Browse", QStyle::SP_DirOpenIcon);
  SB_Configure =
      MakeGlyphButton(this, "SB_Configure", QStyle::SP_FileDialogDetailedView, "Configure");

  auto* Column = new QVBoxLayout(this);
  Column->addWidget(RB_UseSystem);
  Column->addWidget(RB_UseCustom);
  auto* Choice = new QGridLayout;
  Choice->setHorizontalSpacing(2);
  Choice->addWidget(CB_ScreenSavers, 0, 0);
  Choice->addWidget(SB_Browse, 0, 1);
  Choice->addWidget(SB_Configure, 1, 0, 1, 2, Qt::AlignRight);
  Choice->setColumnStretch(0, 1);
  Column->addLayout(Choice);
  Column->addStretch(1);

  connect(RB_UseSystem, &QRadioButton::toggled, this,
          &TForm_ActionScreenSaver::RB_ScreenSaverTypeChange);
  connect(RB_UseCustom, &QRadioButton::toggled, this,
          &TForm_ActionScreenSaver::RB_ScreenSaverTypeChange);
  // Typing and choosing can only happen with the custom saver chosen; a path set by the
  // program while the system's saver is chosen leaves Configure as the rule set it.
  connect(CB_ScreenSavers, &QComboBox::editTextChanged, this, [this] {
    if (RB_UseCustom->isChecked()) {
      CB_ScreenSaversChange();
    }
  });
  connect(CB_ScreenSavers, &TDropDownComboBox::aboutToPopup, this,
          &TForm_ActionScreenSaver::CB_ScreenSaversDropDown);
  connect(SB_Browse, &QToolButton::clicked, this, &TForm_ActionScreenSaver::SelectFile);
  connect(SB_Configure, &QToolButton::clicked, this, &TForm_ActionScreenSaver::SB_ConfigureClick);

  setAcceptDrops(true);
  RefuseDropsInFields(this);
  RB_ScreenSaverTypeChange();
}

void TForm_ActionScreenSaver::RB_ScreenSaverTypeChange() {
  const bool Custom = RB_UseCustom->isChecked();
  CB_ScreenSavers->setEnabled(Custom);
  SB_Browse->setEnabled(Custom);
  SB_Configure->setEnabled(Custom);
  if (Custom) {
    CB_ScreenSaversChange();
  }
}

void TForm_ActionScreenSaver::CB_ScreenSaversChange() {
  SB_Configure->setEnabled(QFileInfo(CB_ScreenSavers->currentText()).isFile());
}

void TForm_ActionScreenSaver::CB_ScreenSaversDropDown() {
  RefillKeepingText(CB_ScreenSavers, ListScreenSavers());
  CB_ScreenSaversChange();
}

void TForm_ActionScreenSaver::SB_ConfigureClick() {
  StartProgram({CB_ScreenSavers->currentText().toUtf8().toStdString()});
}

void TForm_ActionScreenSaver::SelectFile() {
  if (const auto Path = PickFile(this, CB_ScreenSavers->currentText(), {"Screen savers (*)"})) {
    CB_ScreenSavers->setEditText(*Path);
    CB_ScreenSaversChange();
  }
}

void TForm_ActionScreenSaver::WMDropFiles(const QString& Path) {
  if (IsScreenSaverProgram(Path)) {
    CB_ScreenSavers->setEditText(Path);
    CB_ScreenSaversChange();
  } else {
    Warn(this, "Dropped file is not a screen-saver program!\r\r" + Path);
  }
}

void TForm_ActionScreenSaver::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (!Event->spontaneous()) {
    RB_ScreenSaverTypeChange();
  }
}

void TForm_ActionScreenSaver::dragEnterEvent(QDragEnterEvent* Event) {
  AcceptFileDrag(Event);
}

void TForm_ActionScreenSaver::dropEvent(QDropEvent* Event) {
  TakeFileDrop(Event, this, [this](const QString& Path) { WMDropFiles(Path); });
}
