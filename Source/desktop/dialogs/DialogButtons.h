#pragma once

class QHBoxLayout;
class QPushButton;
class QWidget;

// The Save and Cancel buttons that end the Items and Options dialogs, right-aligned in a row.
// Neither is a default button: Enter typed into a field must not end the dialog, the dialog's
// key preview gives Enter and Esc their meaning.
struct TSaveCancelRow {
  QPushButton* Save = nullptr;
  QPushButton* Cancel = nullptr;
  QHBoxLayout* Row = nullptr;
};
TSaveCancelRow MakeSaveCancelRow(QWidget* Dialog);
