#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

// The editor of the Logoff action: whether applications are made to close.
class TForm_ActionLogoff : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_ActionLogoff(QWidget* Parent = nullptr);

  QCheckBox* CheckBox_Force = nullptr;
  QLabel* Label1 = nullptr;
};
