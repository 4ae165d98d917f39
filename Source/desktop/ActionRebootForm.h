#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

// The editor of the Reboot action: whether applications are made to close.
class TForm_ActionReboot : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_ActionReboot(QWidget* Parent = nullptr);

  QCheckBox* CheckBox_Force = nullptr;
  QLabel* Label1 = nullptr;
};
