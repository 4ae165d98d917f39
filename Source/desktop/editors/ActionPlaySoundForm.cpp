#include "desktop/editors/ActionPlaySoundForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/MaskMatcher.h"

TForm_ActionPlaySound::TForm_ActionPlaySound(QWidget* Parent) : QWidget(Parent) {
  Label1 = new QLabel("Path to the sound file (*.wav):", this);
  Label1->setObjectName("Label1");
  Edit_File = new QLineEdit(this);
  Edit_File->setObjectName("Edit_File");
  SB_Select = MakeGlyphButton(this, "SB_Select", QStyle::SP_DirOpenIcon);
  CheckBox_Wait = new QCheckBox("Wait until finishes playing", this);
  CheckBox_Wait->setObjectName("CheckBox_Wait");

  auto* Column = new QVBoxLayout(this);
  Column->addWidget(Label1);
  auto* FileRow = new QHBoxLayout;
  FileRow->setSpacing(2);
  FileRow->addWidget(Edit_File, 1);
  FileRow->addWidget(SB_Select);
  Column->addLayout(FileRow);
  Column->addWidget(CheckBox_Wait);
  Column->addStretch(1);

  connect(SB_Select, &QToolButton::clicked, this, &TForm_ActionPlaySound::SelectFile);
  setAcceptDrops(true);
  RefuseDropsInFields(this);
}

void TForm_ActionPlaySound::SelectFile() {
  if (const auto Path = PickFile(this, Edit_File->text(), {"Audio files (*.wav)"})) {
    Edit_File->setText(*Path);
  }
}

void TForm_ActionPlaySound::WMDropFiles(const QString& Path) {
  if (MatchesMask(Path.toUtf8().toStdString(), "*.wav")) {
    Edit_File->setText(Path);
  } else {
    Warn(this, "Dropped file is not a *.wav file!\r\r" + Path);
  }
}

void TForm_ActionPlaySound::dragEnterEvent(QDragEnterEvent* Event) {
  AcceptFileDrag(Event);
}

void TForm_ActionPlaySound::dropEvent(QDropEvent* Event) {
  TakeFileDrop(Event, this, [this](const QString& Path) { WMDropFiles(Path); });
}
