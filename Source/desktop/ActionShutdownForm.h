#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

// The editor of the Shutdown action: whether applications are made to close.
class TForm_ActionShutdown : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_ActionShutdown(QWidget* Parent = nullptr);

  QCheckBox* CheckBox_Force = nullptr;
  QLabel* Label1 = nullptr;
};
