#pragma once

#include <QWidget>

#include "desktop/editors/ActionEditorKit.h"

class QLabel;
class QLineEdit;
class QToolButton;

// The editor of the Open File action: the file or document, typed, chosen or dropped onto the
// window.
class TForm_ActionOpenFile : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_ActionOpenFile(QWidget* Parent = nullptr);

  // The select button's dialog: the chosen file replaces the field.
  void SelectFile();
  // A file dropped onto the window replaces the field, whatever its kind.
  void WMDropFiles(const QString& Path);

  QLabel* Label1 = nullptr;
  QLineEdit* Edit_File = nullptr;
  QToolButton* SB_Select = nullptr;
  QLabel* Label2 = nullptr;

  TFilePicker PickFile = OpenFileDialog;

 protected:
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
};
