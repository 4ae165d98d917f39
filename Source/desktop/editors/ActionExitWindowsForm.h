#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

// The editor of the Shutdown, Reboot and Logoff actions: whether applications are made to close.
// Each type's window supplies only the check box's caption.
class TForm_ActionExitWindows : public QWidget {
  Q_OBJECT

 public:
  QCheckBox* CheckBox_Force = nullptr;
  QLabel* Label1 = nullptr;

 protected:
  TForm_ActionExitWindows(const QString& ForceCaption, QWidget* Parent);
};
