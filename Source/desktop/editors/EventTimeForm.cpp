/*
 * Builds a row of hour, minute and second fields whose steppers wrap round at their ends. Each
 * stepper announces a requested value before taking it; the handler asks WrapRequest, and if that
 * gives a value, refuses the request and sets the wrapped one instead. The derived forms differ
 * only in caption, highest hour and wrap rule.
 */
#include "desktop/editors/EventTimeForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "desktop/MyModulesWidgets.h"
#include "desktop/editors/UpDown.h"

std::optional<int> TEventTimeForm::WrapRequest(TWrapRule Rule, int Requested, int Min, int Max) {
  // This rule wraps however far the request goes past the end: with 0..59, both 60 and 75 give 0,
  // and -1 gives 59.
  if (Rule == TWrapRule::AnyOvershoot) {
    if (Requested > Max) {
      return Min;
    }
    if (Requested < Min) {
      return Max;
    }
    return std::nullopt;
  }
  // Here only a request exactly one past an end wraps: with 0..23, 24 gives 0 and -1 gives 23,
  // while 30 gives no value and is left to the stepper.
  if (Requested == Max + 1) {
    return Min;
  }
  if (Requested == Min - 1) {
    return Max;
  }
  return std::nullopt;
}

TEventTimeForm::TEventTimeForm(const QString& Caption, int HoursMax, TWrapRule NewRule)
    : Rule(NewRule) {
  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(6, 6, 6, 6);
  Column->setSpacing(4);
  auto* Row = new QHBoxLayout;
  Row->setSpacing(2);
  Column->addLayout(Row);

  auto* CaptionLabel = new QLabel(Caption, this);
  Row->addWidget(CaptionLabel);
  Row->addSpacing(6);

  struct TPart {
    const char* EditName;
    const char* UpDownName;
    int Max;
    int Width;
    // These point at the form's own fields, so that one loop can create all three parts and store
    // each result.
    QLineEdit** Edit;
    UpDown** Stepper;
  };
  const TPart Parts[] = {
      {"Edit_Hours", "UpDown_Hours", HoursMax, 40, &Edit_Hours, &UpDown_Hours},
      {"Edit_Mins", "UpDown_Mins", 59, 28, &Edit_Mins, &UpDown_Mins},
      {"Edit_Secs", "UpDown_Secs", 59, 28, &Edit_Secs, &UpDown_Secs},
  };
  bool First = true;
  for (const TPart& P : Parts) {
    if (!First) {
      Row->addWidget(new QLabel(" : ", this));
    }
    First = false;
    const TUpDownField F = MakeUpDownField(this, P.EditName, P.UpDownName, 0, P.Max, 0, 0);
    F.Edit->setFixedWidth(DesignPixels(*F.Edit, P.Width));
    F.Stepper->setCommitOnExit(true);
    UpDown* Stepper = F.Stepper;
    // The stepper is captured by value because the loop's locals are gone when the signal arrives.
    // Only this stepper is changed, so seconds going from 59 to 0 do not add a minute.
    connect(Stepper, &UpDown::changing, this, [this, Stepper](int Requested, bool& Allow) {
      if (const auto Wrapped =
              WrapRequest(Rule, Requested, Stepper->minimum(), Stepper->maximum())) {
        // Allow is a reference that the stepper reads back, so the handler must run directly
        // within the signal.
        Allow = false;
        Stepper->setPosition(*Wrapped);
      }
    });
    Row->addWidget(F.Edit);
    Row->addWidget(F.Stepper);
    *P.Edit = F.Edit;
    *P.Stepper = F.Stepper;
  }
  Row->addStretch(1);

  Column->addWidget(new QLabel("Hint: time is in \"hour:min:sec\" format.", this));
  Column->addStretch(1);
}
