#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// An up-down control tied to the edit box before it. The position is a signed 16-bit value in
// [minimum, maximum]; the edit shows it as a plain number (no digit grouping). Unlike a spin box it
// does not validate while typing: a read takes the edit's text only when it is a number in range,
// otherwise the last position stands, and arrow steps start from that value.
class UpDown : public QWidget {
  Q_OBJECT

 public:
  explicit UpDown(QWidget* Parent = nullptr);

  // The edit box the position is shown in; Up and Down typed there step the position.
  void setBuddy(QLineEdit* Buddy);
  QLineEdit* buddy() const { return Buddy; }

  // Both ends are limited to 16 bits.
  void setRange(int Min, int Max);
  int minimum() const { return Min; }
  int maximum() const { return Max; }

  // The position, re-read from the edit's text first (see above).
  int position() const;
  // Sets the position directly, without the changing hook. A value outside the range clamps the
  // position and leaves the edit's text alone, so a stored value the range cannot show survives.
  void setPosition(int Value);

  // A request such as an arrow step: the changing hook may refuse it (and set another position
  // itself); an allowed request is clamped to the range and shown in the edit.
  void requestPosition(int Requested);
  void stepBy(int Delta);

  // When the edit loses the focus to another control, the number in its text (0 when it is
  // empty or not a number) is requested as the new position.
  void setCommitOnExit(bool On) { CommitOnExit = On; }
  // The exit rule itself, for callers that leave the field in their own way.
  void commitText();

  // Reads a whole number the way the exit rule does: leading blanks, an optional sign, decimal or
  // "$"/"x"/"0x" hexadecimal digits; saturated to 64 bits. False when the text is not a number.
  static bool ParseNumber(const QString& Text, qint64& Value);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // Before a requested position is applied; set Allow to false to refuse it.
  void changing(int Requested, bool& Allow);
  void positionChanged(int Position);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  void apply(int Value, bool WriteText);

  QLineEdit* Buddy = nullptr;
  QToolButton* UpButton = nullptr;
  QToolButton* DownButton = nullptr;
  int Min = 0;
  int Max = 100;
  mutable int Position = 0;
  bool CommitOnExit = false;
};

// An edit box with its up-down, as the editor windows lay them out: the edit shows Position, takes
// digits only when Digits is set (else any text), at most MaxLength typed characters (0: no
// limit), and ignores dropped files (an edit would insert a dropped file's address as text).
struct TUpDownField {
  QLineEdit* Edit = nullptr;
  UpDown* Stepper = nullptr;
};
TUpDownField MakeUpDownField(QWidget* Parent, const QString& EditName, const QString& UpDownName,
                             int Min, int Max, int Position, int MaxLength, bool Digits = true);
