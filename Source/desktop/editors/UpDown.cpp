#include "desktop/editors/UpDown.h"

#include "desktop/editors/DigitsFilter.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace {

constexpr int PosMin = std::numeric_limits<qint16>::min();
constexpr int PosMax = std::numeric_limits<qint16>::max();

int Clamp16(qint64 V) {
  return static_cast<int>(std::clamp<qint64>(V, PosMin, PosMax));
}

int DigitValue(QChar C, bool Hex) {
  if (C >= u'0' && C <= u'9') {
    return C.unicode() - u'0';
  }
  if (Hex && C >= u'a' && C <= u'f') {
    return C.unicode() - u'a' + 10;
  }
  if (Hex && C >= u'A' && C <= u'F') {
    return C.unicode() - u'A' + 10;
  }
  return -1;
}

// The re-read rule: plain decimal only, as the control's own read of its edit.
bool ParseDecimal(const QString& Text, int& Value) {
  const QString T = Text.trimmed();
  qsizetype I = 0;
  bool Negative = false;
  if (I < T.size() && (T[I] == u'-' || T[I] == u'+')) {
    Negative = T[I] == u'-';
    ++I;
  }
  if (I == T.size()) {
    return false;
  }
  qint64 V = 0;
  for (; I < T.size(); ++I) {
    const int D = DigitValue(T[I], false);
    if (D < 0) {
      return false;
    }
    V = std::min<qint64>(V * 10 + D, qint64(1) << 40);
  }
  const qint64 S = Negative ? -V : V;
  Value = static_cast<int>(
      std::clamp<qint64>(S, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  return true;
}

}  // namespace

UpDown::UpDown(QWidget* Parent) : QWidget(Parent) {
  setFocusPolicy(Qt::TabFocus);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  UpButton = new QToolButton(this);
  UpButton->setObjectName("up");
  UpButton->setArrowType(Qt::UpArrow);
  DownButton = new QToolButton(this);
  DownButton->setObjectName("down");
  DownButton->setArrowType(Qt::DownArrow);
  for (QToolButton* B : {UpButton, DownButton}) {
    B->setAutoRepeat(true);
    B->setFocusPolicy(Qt::NoFocus);
    B->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    B->setFixedWidth(16);
    // Two stacked buttons as high as the edit beside them, not twice a button's own height.
    B->setMinimumHeight(6);
    Layout->addWidget(B);
  }
  connect(UpButton, &QToolButton::clicked, this, [this] { stepBy(1); });
  connect(DownButton, &QToolButton::clicked, this, [this] { stepBy(-1); });
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize UpDown::sizeHint() const {
  return QSize(16, Buddy ? Buddy->sizeHint().height() : 21);
}

QSize UpDown::minimumSizeHint() const {
  return QSize(16, 12);
}

void UpDown::setBuddy(QLineEdit* NewBuddy) {
  if (Buddy) {
    Buddy->removeEventFilter(this);
  }
  Buddy = NewBuddy;
  if (Buddy) {
    Buddy->installEventFilter(this);
  }
}

void UpDown::setRange(int NewMin, int NewMax) {
  Min = Clamp16(NewMin);
  Max = std::max(Min, Clamp16(NewMax));
  Position = std::clamp(Position, Min, Max);
}

int UpDown::position() const {
  int V = 0;
  if (Buddy && ParseDecimal(Buddy->text(), V) && V >= Min && V <= Max) {
    Position = V;
  }
  return Position;
}

void UpDown::setPosition(int Value) {
  const bool InRange = Value >= Min && Value <= Max;
  apply(std::clamp(Value, Min, Max), InRange);
}

void UpDown::requestPosition(int Requested) {
  bool Allow = true;
  emit changing(Requested, Allow);
  if (Allow) {
    apply(std::clamp(Requested, Min, Max), true);
  }
}

void UpDown::stepBy(int Delta) {
  requestPosition(position() + Delta);
}

void UpDown::commitText() {
  qint64 V = 0;
  if (!Buddy || !ParseNumber(Buddy->text(), V)) {
    V = 0;
  }
  requestPosition(Clamp16(V));
}

void UpDown::apply(int Value, bool WriteText) {
  const bool Changed = Value != Position;
  Position = Value;
  if (WriteText && Buddy) {
    const QString T = QString::number(Value);
    if (Buddy->text() != T) {
      Buddy->setText(T);
    }
  }
  if (Changed) {
    emit positionChanged(Value);
  }
}

bool UpDown::ParseNumber(const QString& Text, qint64& Value) {
  qsizetype I = 0;
  while (I < Text.size() && Text[I] == u' ') {
    ++I;
  }
  bool Negative = false;
  if (I < Text.size() && (Text[I] == u'-' || Text[I] == u'+')) {
    Negative = Text[I] == u'-';
    ++I;
  }
  bool Hex = false;
  if (I < Text.size() && (Text[I] == u'$' || Text[I] == u'x' || Text[I] == u'X')) {
    Hex = true;
    ++I;
  } else if (I + 1 < Text.size() && Text[I] == u'0' &&
             (Text[I + 1] == u'x' || Text[I + 1] == u'X')) {
    Hex = true;
    I += 2;
  }
  if (I == Text.size()) {
    return false;
  }
  const qint64 Limit = std::numeric_limits<qint64>::max();
  const int Base = Hex ? 16 : 10;
  qint64 V = 0;
  for (; I < Text.size(); ++I) {
    const int D = DigitValue(Text[I], Hex);
    if (D < 0) {
      return false;
    }
    V = V > (Limit - D) / Base ? Limit : V * Base + D;
  }
  Value = Negative ? -V : V;
  return true;
}

bool UpDown::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Buddy) {
    if (Event->type() == QEvent::KeyPress) {
      auto* Key = static_cast<QKeyEvent*>(Event);
      if (Key->key() == Qt::Key_Up || Key->key() == Qt::Key_Down) {
        stepBy(Key->key() == Qt::Key_Up ? 1 : -1);
        return true;
      }
    } else if (Event->type() == QEvent::FocusOut && CommitOnExit) {
      // Only a move to another control of the form counts as leaving the field, not a switch
      // of windows or a popup.
      switch (static_cast<QFocusEvent*>(Event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::MouseFocusReason:
        case Qt::ShortcutFocusReason:
          commitText();
          break;
        default:
          break;
      }
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

void UpDown::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Up || Event->key() == Qt::Key_Down) {
    stepBy(Event->key() == Qt::Key_Up ? 1 : -1);
    return;
  }
  QWidget::keyPressEvent(Event);
}

TUpDownField MakeUpDownField(QWidget* Parent, const QString& EditName, const QString& UpDownName,
                             int Min, int Max, int Position, int MaxLength, bool Digits) {
  TUpDownField F;
  F.Edit = new QLineEdit(Parent);
  F.Edit->setObjectName(EditName);
  F.Edit->setAcceptDrops(false);
  if (Digits) {
    DigitsFilter::Install(F.Edit, MaxLength);
  } else if (MaxLength > 0) {
    DigitsFilter::InstallLengthLimit(F.Edit, MaxLength);
  }
  F.Stepper = new UpDown(Parent);
  F.Stepper->setObjectName(UpDownName);
  F.Stepper->setRange(Min, Max);
  F.Stepper->setBuddy(F.Edit);
  F.Edit->setText(QString::number(Position));
  F.Stepper->setPosition(Position);
  return F;
}
