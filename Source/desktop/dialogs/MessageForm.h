#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/MyKvContext.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TTimerEx;

// The window of the Message action: a text, a countdown with a progress bar, and four buttons.
// It ends only by a button (clicked, Enter for OK, Esc for Cancel, Alt+letter) or when the
// countdown runs out; the window system cannot close it.
class TForm_Message : public QDialog {
  Q_OBJECT

 public:
  // The countdown's timers run on Context's loop and clock, which must outlive the window.
  explicit TForm_Message(const TContext& Context, QWidget* Parent = nullptr);
  ~TForm_Message() override;

  // Prepares the window before it is shown. Seconds 0 or less: no countdown.
  void Setup(const std::string& Text, std::int32_t Seconds, bool DisableCancel, bool DisableRestart,
             bool DisableExit);
  // The form style: normal or above all other windows. Set before the window is shown.
  void SetStayOnTop(bool StayOnTop);
  // "10 seconds", "1 mins 30 secs".
  void ShowTimeLeft(std::uint32_t Secs);
  static QString TimeLeftText(std::uint32_t Secs);

  // The button chosen once the window has closed; mcNone when the countdown ran out.
  TKvMessageChoice Choice = mcNone;

  QLabel* Label_TimeLeftStatic = nullptr;
  QLabel* Label_TimeLeft = nullptr;
  QPlainTextEdit* Memo_Message = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* BB_Continue = nullptr;
  QPushButton* BB_Restart = nullptr;
  QPushButton* BB_Cancel = nullptr;
  QPushButton* BB_Exit = nullptr;

  void BB_ContinueClick();
  void BB_CancelClick();
  void BB_RestartClick();
  void BB_ExitClick();
  void TimerTick();
  void TimerTimeout();

  // The countdown's length as set up, 0 for none.
  std::int32_t Seconds() const { return FSeconds; }

 protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FormShow();
  // Ends the modal loop with Result; the only way the window closes.
  void Finish(int Result);
  // The window's keys, seen before its controls; true when the key was used up.
  bool FormKeyDown(const QKeyEvent& Key);

  const TContext& Context;
  std::int32_t FSeconds = 1;
  std::unique_ptr<TTimerEx> FTimeoutTimer;
  std::unique_ptr<TTimerEx> FTickTimer;
  bool Finishing = false;
  bool Filtering = false;
};
