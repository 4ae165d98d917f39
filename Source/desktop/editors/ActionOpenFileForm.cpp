#include "desktop/editors/ActionOpenFileForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TForm_ActionOpenFile::TForm_ActionOpenFile(QWidget* Parent) : QWidget(Parent) {
  Label1 = new QLabel("Open file:", this);
  Label1->setObjectName("Label1");
  Edit_File = new QLineEdit(this);
  Edit_File->setObjectName("Edit_File");
  SB_Select = MakeGlyphButton(this, "SB_Select", QStyle::SP_DirOpenIcon);
  Label2 = MakeNote(this, "Label2",
                    "Note: can be used to open/run any file with its associated program, e.g. "
                    "mp3, avi, txt, etc.");

  auto* Column = new QVBoxLayout(this);
  Column->addWidget(Label1);
  auto* FileRow = new QHBoxLayout;
  FileRow->setSpacing(2);
  FileRow->addWidget(Edit_File, 1);
  FileRow->addWidget(SB_Select);
  Column->addLayout(FileRow);
  Column->addSpacing(6);
  Column->addWidget(Label2);
  Column->addStretch(1);

  connect(SB_Select, &QToolButton::clicked, this, &TForm_ActionOpenFile::SelectFile);
  setAcceptDrops(true);
  RefuseDropsInFields(this);
}

void TForm_ActionOpenFile::SelectFile() {
  if (const auto Path = PickFile(this, Edit_File->text(), {"Any file (*)"})) {
    Edit_File->setText(*Path);
  }
}

void TForm_ActionOpenFile::WMDropFiles(const QString& Path) {
  Edit_File->setText(Path);
}

void TForm_ActionOpenFile::dragEnterEvent(QDragEnterEvent* Event) {
  AcceptFileDrag(Event);
}

void TForm_ActionOpenFile::dropEvent(QDropEvent* Event) {
  TakeFileDrop(Event, this, [this](const QString& Path) { WMDropFiles(Path); });
}
