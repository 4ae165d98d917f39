#pragma once

#include <QWidget>

class QLabel;
class QRadioButton;

// The editor of the Lid event: whether opening or closing the lid counts.
class TForm_EventLid : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_EventLid(QWidget* Parent = nullptr);

  QRadioButton* RB_LidOpens = nullptr;
  QRadioButton* RB_LidCloses = nullptr;
};
