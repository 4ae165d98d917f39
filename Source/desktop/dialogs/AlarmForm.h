#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class IClock;
class QLabel;
class QPushButton;
class QTimer;

// The window of the Alarm action: stays on top, rings in a loop, blinks and shows the time and
// date, updated every second, until the user closes it. Shown modally; returns nothing.
class TForm_Alarm : public QDialog {
  Q_OBJECT

 public:
  // How the window rings: Play starts the looping alarm sound, Stop ends it.
  struct TSound {
    std::function<void()> Play;
    std::function<void()> Stop;
  };

  // Clock gives the time shown; it must outlive the window.
  TForm_Alarm(IClock& Clock, TSound Sound, QWidget* Parent = nullptr);
  ~TForm_Alarm() override;

  QLabel* Image_Animation = nullptr;
  QLabel* Label_Time = nullptr;
  QLabel* Label_Date = nullptr;
  QPushButton* BitBtn_Close = nullptr;
  QTimer* Timer_DateTime = nullptr;

  // Blinks once and writes the clock's time and date into the labels.
  void UpdateDateTime();
  void Timer_DateTimeTimer();
  void BitBtn_CloseClick();

  // Whether the window shows its highlighted look since the last blink.
  bool Flashed() const { return FFlashed; }
  bool Ringing() const { return FRinging; }

  // The user's long time format without its time-zone part, and the short date format.
  static QString TimeFormat();
  static QString DateFormat();

 protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  void FormShow();
  void FormHide();
  void Flash();
  void StopRinging();

  IClock& Clock;
  TSound Sound;
  bool FFlashed = false;
  bool FRinging = false;
};
