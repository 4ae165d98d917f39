#pragma once

#include <QWidget>

#include "desktop/editors/ActionEditorKit.h"

class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

// The editor of the File Size Limit event: the file, typed, chosen or dropped onto the window,
// and the size to reach in one of four units.
class TForm_EventFileSizeLimit : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_EventFileSizeLimit(QWidget* Parent = nullptr);

  // The select button's dialog: the chosen file replaces the path; a cancel changes nothing.
  void SelectFile();
  // A file dropped onto the window replaces the path, whatever its kind.
  void WMDropFiles(const QString& Path);

  QLineEdit* Edit_File = nullptr;
  QToolButton* SB_Select = nullptr;
  // Digits only, no length limit.
  QLineEdit* Edit_Size = nullptr;
  QRadioButton* RB_SizeBytes = nullptr;
  QRadioButton* RB_SizeKB = nullptr;
  QRadioButton* RB_SizeMB = nullptr;
  QRadioButton* RB_SizeGB = nullptr;
  QLabel* Label4 = nullptr;

  TFilePicker PickFile = OpenFileDialog;

 protected:
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
};
