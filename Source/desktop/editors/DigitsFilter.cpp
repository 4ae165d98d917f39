/*
 * Screens key presses before an edit box sees them. The constructor makes the object an event
 * filter of the edit; eventFilter then measures the text and the selection at each key press and
 * asks Passes, and a refusal swallows the key. Text set by the program makes no key press, so it
 * is not checked.
 */
#include "desktop/editors/DigitsFilter.h"

#include <QKeyEvent>
#include <QLineEdit>

// The edit becomes the parent and deletes the filter with itself, so callers need not keep the
// returned pointer.
DigitsFilter::DigitsFilter(QLineEdit* Edit, int NewMaxLength, bool NewDigitsOnly)
    : QObject(Edit), MaxLength(NewMaxLength), DigitsOnly(NewDigitsOnly) {
  Edit->setAttribute(Qt::WA_InputMethodEnabled, false);
  Edit->installEventFilter(this);
}

DigitsFilter* DigitsFilter::Install(QLineEdit* Edit, int MaxLength) {
  return new DigitsFilter(Edit, MaxLength, true);
}

DigitsFilter* DigitsFilter::InstallLengthLimit(QLineEdit* Edit, int MaxLength) {
  return new DigitsFilter(Edit, MaxLength, false);
}

bool DigitsFilter::Passes(const QKeyEvent& Key, int Length, int Selected) const {
  const int K = Key.key();
  if (K == Qt::Key_Backspace || K == Qt::Key_Tab || K == Qt::Key_Backtab || K == Qt::Key_Delete) {
    return true;
  }
  const Qt::KeyboardModifiers Mods = Key.modifiers();
  // Ctrl together with Alt is no command here: AltGr can arrive as that pair and types ordinary
  // characters.
  const bool Ctrl = (Mods & Qt::ControlModifier) && !(Mods & Qt::AltModifier);
  if (Ctrl && K >= Qt::Key_A && K <= Qt::Key_Z) {
    // A control character there; in a free-text field these are the edit's own commands.
    return !DigitsOnly;
  }
  const QString Text = Key.text();
  if (Text.isEmpty()) {
    return true;
  }
  for (const QChar C : Text) {
    if (C.unicode() < 0x20 || C.unicode() == 0x7F) {
      // Enter, Esc and other control characters.
      return !DigitsOnly;
    }
    if (DigitsOnly && !(C >= u'0' && C <= u'9')) {
      return false;
    }
  }
  // Typed text replaces the selection, so selected characters do not count. With a limit of 4 and
  // 4 characters held, one more makes 5 and is refused; with 1 of them selected it makes 4 and
  // passes.
  return MaxLength <= 0 || Length - Selected + Text.size() <= MaxLength;
}

bool DigitsFilter::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    auto* Edit = qobject_cast<QLineEdit*>(Watched);
    if (Edit) {
      const auto& Key = *static_cast<QKeyEvent*>(Event);
      const int Selected = static_cast<int>(Edit->selectedText().size());
      if (!Passes(Key, static_cast<int>(Edit->text().size()), Selected)) {
        return true;
      }
    }
  }
  return QObject::eventFilter(Watched, Event);
}
