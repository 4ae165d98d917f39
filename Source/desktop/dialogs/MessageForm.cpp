#include "desktop/dialogs/MessageForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "desktop/MyModulesWidgets.h"
#include "desktop/editors/KvEditorWidget.h"
#include "engine/MyKvActionsAlarm.h"
#include "system/MyTimer.h"

namespace {

constexpr int ClientWidth = 313;
constexpr int ClientHeight = 231;
constexpr int MemoWidth = 281;
constexpr int MemoHeight = 73;
constexpr int LabelFontPixels = 13;
constexpr std::uint32_t TickMs = 1000;
// The timer's longest period; a countdown beyond it ends then.
constexpr std::int64_t LongestTimeoutMs = std::numeric_limits<std::int32_t>::max();

// The modal results of the buttons and of the time-out; nobody reads them.
constexpr int mrCancel = 2;
constexpr int mrYes = 6;

QFont BoldLabelFont(const QFont& Base) {
  QFont F = Base;
  F.setBold(true);
  F.setPixelSize(LabelFontPixels);
  return F;
}

}  // namespace

TForm_Message::TForm_Message(const TContext& AContext, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      Context(AContext) {
  setWindowTitle(QStringLiteral("Message"));

  Label_TimeLeftStatic = new QLabel(QStringLiteral("Time remaining:"), this);
  Label_TimeLeftStatic->setObjectName(QStringLiteral("Label_TimeLeftStatic"));
  Label_TimeLeftStatic->setFont(BoldLabelFont(font()));
  Label_TimeLeft = new QLabel(QStringLiteral("<Time Remaining>"), this);
  Label_TimeLeft->setObjectName(QStringLiteral("Label_TimeLeft"));
  Label_TimeLeft->setTextFormat(Qt::PlainText);
  Label_TimeLeft->setFont(BoldLabelFont(font()));

  Memo_Message = new QPlainTextEdit(this);
  Memo_Message->setObjectName(QStringLiteral("Memo_Message"));
  Memo_Message->setReadOnly(true);
  // The text is for reading: no caret, whether tabbed or clicked into.
  Memo_Message->setCursorWidth(0);
  Memo_Message->setTabChangesFocus(true);
  Memo_Message->setMinimumSize(MemoWidth, MemoHeight);

  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setTextVisible(false);

  BB_Continue = new QPushButton(QStringLiteral("&OK"), this);
  BB_Continue->setObjectName(QStringLiteral("BB_Continue"));
  BB_Continue->setDefault(true);
  BB_Restart = new QPushButton(QStringLiteral("&Restart events"), this);
  BB_Restart->setObjectName(QStringLiteral("BB_Restart"));
  BB_Cancel = new QPushButton(QStringLiteral("&Cancel actions"), this);
  BB_Cancel->setObjectName(QStringLiteral("BB_Cancel"));
  BB_Exit = new QPushButton(QStringLiteral("&Exit application"), this);
  BB_Exit->setObjectName(QStringLiteral("BB_Exit"));
  for (QPushButton* B : {BB_Restart, BB_Cancel, BB_Exit})
    B->setAutoDefault(false);
  connect(BB_Continue, &QPushButton::clicked, this, [this] { BB_ContinueClick(); });
  connect(BB_Restart, &QPushButton::clicked, this, [this] { BB_RestartClick(); });
  connect(BB_Cancel, &QPushButton::clicked, this, [this] { BB_CancelClick(); });
  connect(BB_Exit, &QPushButton::clicked, this, [this] { BB_ExitClick(); });

  auto* Layout = new QVBoxLayout(this);
  auto* TimeRow = new QHBoxLayout;
  TimeRow->addWidget(Label_TimeLeftStatic);
  TimeRow->addWidget(Label_TimeLeft, 1);
  Layout->addLayout(TimeRow);
  Layout->addWidget(Memo_Message, 1);
  Layout->addWidget(ProgressBar);
  Layout->addWidget(BB_Continue);
  auto* Row = new QHBoxLayout;
  Row->addWidget(BB_Restart);
  Row->addWidget(BB_Cancel);
  Row->addWidget(BB_Exit);
  Layout->addLayout(Row);

  // OK first, the text last.
  setTabOrder(BB_Continue, BB_Restart);
  setTabOrder(BB_Restart, BB_Cancel);
  setTabOrder(BB_Cancel, BB_Exit);
  setTabOrder(BB_Exit, Memo_Message);

  DisableCloseMenuItem(this);
  FTimeoutTimer = std::make_unique<TTimerEx>(Context);
  FTickTimer = std::make_unique<TTimerEx>(Context);
  FSeconds = 1;
  ApplyDialogFontFamily(this);
  FitFixedSize(*this, QSize(ClientWidth, ClientHeight));
}

TForm_Message::~TForm_Message() {
  if (Filtering)
    qApp->removeEventFilter(this);
}

void TForm_Message::Setup(const std::string& Text, std::int32_t Seconds, bool DisableCancel,
                          bool DisableRestart, bool DisableExit) {
  // A negative length can only come from a settings text made elsewhere: no countdown.
  const std::int32_t Length = std::max<std::int32_t>(Seconds, 0);
  Choice = mcNone;
  const std::string Plain = LineBreaksToLF(Text);
  Memo_Message->setPlainText(QString::fromUtf8(Plain.data(), qsizetype(Plain.size())));
  ShowTimeLeft(static_cast<std::uint32_t>(Length));
  BB_Cancel->setEnabled(!DisableCancel);
  BB_Restart->setEnabled(!DisableRestart);
  BB_Exit->setEnabled(!DisableExit);
  FSeconds = Length;
  // A range of 0 to 0 would show the busy indicator instead of an empty bar.
  ProgressBar->setRange(0, std::max(Length, 1));
  ProgressBar->setValue(0);
}

void TForm_Message::SetStayOnTop(bool StayOnTop) {
  // Before the window is shown: changing the flags of a shown window hides it.
  setWindowFlag(Qt::WindowStaysOnTopHint, StayOnTop);
}

QString TForm_Message::TimeLeftText(std::uint32_t Secs) {
  if (Secs < 60)
    return QStringLiteral("%1 seconds").arg(Secs);
  return QStringLiteral("%1 mins %2 secs").arg(Secs / 60).arg(Secs % 60);
}

void TForm_Message::ShowTimeLeft(std::uint32_t Secs) {
  Label_TimeLeft->setText(TimeLeftText(Secs));
}

void TForm_Message::TimerTick() {
  const std::int64_t Elapsed = FTimeoutTimer->Elapsed();
  const std::int64_t Remaining = std::max<std::int64_t>(FSeconds - Elapsed / 1000, 0);
  ProgressBar->setValue(static_cast<int>(FSeconds - Remaining));
  ShowTimeLeft(static_cast<std::uint32_t>(Remaining));
}

void TForm_Message::TimerTimeout() {
  FTimeoutTimer->SetEnabled(false);
  FTickTimer->SetEnabled(false);
  Finish(mrYes);
}

void TForm_Message::BB_ContinueClick() {
  Choice = mcOK;
  Finish(mrYes);
}

void TForm_Message::BB_CancelClick() {
  Choice = mcCancel;
  Finish(mrCancel);
}

void TForm_Message::BB_RestartClick() {
  Choice = mcRestart;
  Finish(mrCancel);
}

void TForm_Message::BB_ExitClick() {
  Choice = mcExit;
  Finish(mrCancel);
}

void TForm_Message::Finish(int Result) {
  Finishing = true;
  done(Result);
  Finishing = false;
}

void TForm_Message::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  if (!Event->spontaneous())
    FormShow();
}

void TForm_Message::hideEvent(QHideEvent* Event) {
  QDialog::hideEvent(Event);
  if (!Event->spontaneous() && Filtering) {
    qApp->removeEventFilter(this);
    Filtering = false;
  }
}

void TForm_Message::FormShow() {
  if (const QScreen* Primary = QGuiApplication::primaryScreen()) {
    const QRect Screen = Primary->geometry();
    const QSize Outer = frameGeometry().size();
    MoveFrameTo(*this, QPoint(Screen.x() + (Screen.width() - Outer.width()) / 2,
                              Screen.y() + (Screen.height() - Outer.height()) / 2));
  }
  // Keys reach the window before whichever control has the focus.
  if (!Filtering) {
    qApp->installEventFilter(this);
    Filtering = true;
  }
  RunGuarded(Context.Reporter, [this] {
    // In 64 bits: a long countdown times 1000 overflows 32.
    const std::int64_t TimeoutMs =
        std::min<std::int64_t>(std::int64_t(FSeconds) * 1000, LongestTimeoutMs);
    FTimeoutTimer->SetInterval(static_cast<std::uint32_t>(TimeoutMs));
    FTimeoutTimer->SetOnTimer([this](TTimerEx&) { TimerTimeout(); });
    FTickTimer->SetInterval(TickMs);
    FTickTimer->SetOnTimer([this](TTimerEx&) { TimerTick(); });
    FTimeoutTimer->SetEnabled(true);
    FTickTimer->SetEnabled(true);
  });
  // The first control of the tab order has the focus, as in any freshly shown dialog.
  BB_Continue->setFocus(Qt::ActiveWindowFocusReason);
  activateWindow();
  raise();
}

void TForm_Message::closeEvent(QCloseEvent* Event) {
  // Only the window's own buttons and countdown close it; the title bar and Alt+F4 do not.
  if (Finishing)
    Event->accept();
  else
    Event->ignore();
}

bool TForm_Message::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && Watched->isWidgetType() &&
      static_cast<QWidget*>(Watched)->window() == this)
    return FormKeyDown(*static_cast<QKeyEvent*>(Event));
  return QDialog::eventFilter(Watched, Event);
}

bool TForm_Message::FormKeyDown(const QKeyEvent& Key) {
  switch (Key.key()) {
    case Qt::Key_F4:
      return (Key.modifiers() & Qt::AltModifier) != 0;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Always OK, whichever button has the focus.
      if (BB_Continue->isEnabled())
        BB_ContinueClick();
      return true;
    case Qt::Key_Escape:
      // Never the dialog's own reject: with Cancel disabled, Esc does nothing.
      if (BB_Cancel->isEnabled())
        BB_CancelClick();
      return true;
    default:
      return false;
  }
}
