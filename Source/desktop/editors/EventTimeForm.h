#pragma once

#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class UpDown;

// The duration or time-of-day panel shared by three event editors: hours, minutes and seconds
// fields, each with an up-down that wraps at the ends of its range, and a hint below.
class TEventTimeForm : public QWidget {
  Q_OBJECT

 public:
  // Which requests beyond the range wrap to the other end.
  enum class TWrapRule {
    AnyOvershoot,  // every request above the maximum gives the minimum, below it the maximum
    OneStep,       // only a request one beyond an end wraps; others are clamped to the range
  };

  // The position a request gives when it wraps, or none when it is accepted as it stands.
  static std::optional<int> WrapRequest(TWrapRule Rule, int Requested, int Min, int Max);

  QLineEdit* Edit_Hours = nullptr;
  UpDown* UpDown_Hours = nullptr;
  QLineEdit* Edit_Mins = nullptr;
  UpDown* UpDown_Mins = nullptr;
  QLineEdit* Edit_Secs = nullptr;
  UpDown* UpDown_Secs = nullptr;

 protected:
  TEventTimeForm(const QString& Caption, int HoursMax, TWrapRule Rule);

 private:
  TWrapRule Rule;
};
