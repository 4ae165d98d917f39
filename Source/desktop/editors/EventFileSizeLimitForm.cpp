/*
 * Builds the form for a file path and a size with its unit, and fills the path from three sources.
 * Typing goes straight into the edit, the select button runs SelectFile, and a drop comes through
 * dragEnterEvent and dropEvent to WMDropFiles. Either of the last two replaces the whole text of
 * Edit_File, which is the only place the path is held.
 */
#include "desktop/editors/EventFileSizeLimitForm.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "desktop/MyModulesWidgets.h"
#include "desktop/editors/DigitsFilter.h"

TForm_EventFileSizeLimit::TForm_EventFileSizeLimit(QWidget* Parent) : QWidget(Parent) {
  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(6, 6, 6, 6);
  Column->setSpacing(4);

  auto* Label2 = new QLabel("Path to the file:", this);
  Label2->setObjectName("Label2");
  Column->addWidget(Label2);
  auto* FileRow = new QHBoxLayout;
  FileRow->setSpacing(2);
  Column->addLayout(FileRow);
  Edit_File = new QLineEdit(this);
  Edit_File->setObjectName("Edit_File");
  SB_Select = MakeGlyphButton(this, "SB_Select", QStyle::SP_DirOpenIcon);
  FileRow->addWidget(Edit_File, 1);
  FileRow->addWidget(SB_Select);
  Column->addSpacing(4);

  auto* Label3 = new QLabel("Trigger when size reaches:", this);
  Label3->setObjectName("Label3");
  Column->addWidget(Label3);
  auto* SizeRow = new QHBoxLayout;
  Column->addLayout(SizeRow);
  Edit_Size = new QLineEdit("0", this);
  Edit_Size->setObjectName("Edit_Size");
  // The filter looks at key presses only, so the "0" above and any size set by the program stay as
  // given.
  DigitsFilter::Install(Edit_Size);
  Edit_Size->setFixedWidth(DesignPixels(*Edit_Size, 68));
  SizeRow->addWidget(Edit_Size);
  auto* Group = new QButtonGroup(this);
  // Creates one unit button, adds it to the group and to the row. It captures locals by reference,
  // so it must not outlive the constructor.
  auto Unit = [&](const char* Name, const char* Caption) {
    auto* B = new QRadioButton(Caption, this);
    B->setObjectName(Name);
    Group->addButton(B);
    SizeRow->addWidget(B);
    return B;
  };
  RB_SizeBytes = Unit("RB_SizeBytes", "Bytes");
  RB_SizeKB = Unit("RB_SizeKB", "KB");
  RB_SizeMB = Unit("RB_SizeMB", "MB");
  RB_SizeGB = Unit("RB_SizeGB", "GB");
  RB_SizeBytes->setChecked(true);
  SizeRow->addStretch(1);
  Column->addSpacing(4);

  Label4 = MakeNote(this, "Label4", "Note: use \"0\" if want to trigger when file is created.");
  Column->addWidget(Label4);
  Column->addStretch(1);

  connect(SB_Select, &QToolButton::clicked, this, &TForm_EventFileSizeLimit::SelectFile);
  // Without this Qt sends the form no drag events, and neither handler below would run.
  setAcceptDrops(true);
  RefuseDropsInFields(this);
}

void TForm_EventFileSizeLimit::SelectFile() {
  // The current path is handed to the dialog. An empty result means nothing was chosen, so the
  // edit is left alone.
  if (const auto Path = PickFile(this, Edit_File->text(), {"Any files (*)"})) {
    Edit_File->setText(*Path);
  }
}

void TForm_EventFileSizeLimit::WMDropFiles(const QString& Path) {
  Edit_File->setText(Path);
}

void TForm_EventFileSizeLimit::dragEnterEvent(QDragEnterEvent* Event) {
  // A drag has to be accepted here first, or Qt delivers no drop for it.
  AcceptFileDrag(Event);
}

void TForm_EventFileSizeLimit::dropEvent(QDropEvent* Event) {
  TakeFileDrop(Event, this, [this](const QString& Path) { WMDropFiles(Path); });
}
