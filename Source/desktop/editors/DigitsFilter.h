#pragma once

#include <QObject>

class QKeyEvent;
class QLineEdit;

// The typing filter of an edit box. In digits mode a typed character passes only when it is a
// digit "0".."9" or Backspace; keys that type no character (arrows, Delete, Home, End) and Tab
// pass too. Ctrl+letter presses count as the control characters they type, so they are dropped
// as well, Ctrl+V included. An optional limit stops typing once the text is that long; unlike
// QLineEdit::setMaxLength it never cuts text set by the program.
// Input methods are switched off on the edit, so nothing bypasses the filter by committing text.
class DigitsFilter : public QObject {
  Q_OBJECT

 public:
  // Digits only; MaxLength 0 means no typing limit.
  static DigitsFilter* Install(QLineEdit* Edit, int MaxLength = 0);
  // Any character, but at most MaxLength typed.
  static DigitsFilter* InstallLengthLimit(QLineEdit* Edit, int MaxLength);

  int maxLength() const { return MaxLength; }
  bool digitsOnly() const { return DigitsOnly; }

  // Whether the key press may reach an edit holding Length characters of which Selected are
  // selected.
  bool Passes(const QKeyEvent& Key, int Length, int Selected) const;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  DigitsFilter(QLineEdit* Edit, int MaxLength, bool DigitsOnly);

  int MaxLength;
  bool DigitsOnly;
};
