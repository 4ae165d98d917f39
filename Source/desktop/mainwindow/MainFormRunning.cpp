// The main window's running state: the Start, Stop and Now commands, the idle and active
// looks, the status bar, tooltip and balloons, the planner's reports, and the requests posted
// to the window by the command line, the web interface and the tray icon.

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>
#include <utility>

#include "desktop/KorvaneApp.h"
#include "desktop/MyConfig.h"
#include "desktop/dialogs/ItemsForm.h"
#include "desktop/mainwindow/MainForm.h"
#include "engine/MyPresets.h"
#include "system/MyModulesText.h"
#include "system/MyStringPayload.h"
#include "system/MyWindowMessages.h"
#include "web/MyServer.h"

namespace {

const char* const SReady = "Ready";
const char* const SStarted = "Started";
const char* const SStopped = "Stopped";
const char* const SFinished = "Finished";
const char* const SRunningFor = "Running for ";
const char* const SMonitoringBefore = "Monitoring ";
const char* const SMonitoringAfter = " event(s)";
const char* const SEventsStarted = "Events have been started.";
const char* const SEventsStopped = "Events have been stopped.";
const char* const SActionsExecuted = "Actions have been executed.";

// The event list's "Status" column.
constexpr int StatusColumn = 2;

// How often waiting requests look whether what held them back has ended.
constexpr std::uint32_t RetryInterval = 200;

QString FromUtf8(const std::string& Text) {
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

// A row is repainted for every new text, the same or not.
void SetRowStatus(QTreeWidgetItem* Row, const QString& Status) {
  if (Row->text(StatusColumn) != Status)
    Row->setText(StatusColumn, Status);
}

// Qt breaks no line at a lone CR, and the planner's texts separate their lines so.
QString BoxText(const std::string& Text) {
  QString Result = FromUtf8(Text);
  Result.replace("\r\n", "\n");
  Result.replace('\r', '\n');
  return Result;
}

void ShowPlannerBox(QWidget* Parent, TKvMessageKind Kind, const std::string& Text) {
  QMessageBox::Icon Icon = QMessageBox::Information;
  if (Kind == mkWarning)
    Icon = QMessageBox::Warning;
  else if (Kind == mkError)
    Icon = QMessageBox::Critical;
  QMessageBox Box(Icon, "Korvane", BoxText(Text), QMessageBox::Ok, Parent);
  Box.setTextFormat(Qt::PlainText);
  Box.exec();
}

std::string TakeText(TMessage& Message, bool& Found) {
  // The payload goes with this frame, whatever happens below.
  const std::unique_ptr<TPayload> Payload = std::move(Message.Payload);
  const auto* Text = dynamic_cast<const TStringPayload*>(Payload.get());
  Found = Text != nullptr;
  return Found ? Text->Text : std::string();
}

}  // namespace

// What the web and the command line post (run an action, run a preset, start the planner) runs
// one request after another from the loop, never inside an action that executes, a modal
// window, a planner report or the Items dialog: until those have returned, requests wait here
// in the order they came, and a timer on a hidden window of its own looks again. A preset or
// start request equal to the last one waiting merges with it, since the two would run back to
// back with the same outcome. Planner reports show one box at a time; the others wait for it,
// and one whose text is already shown or waiting merges with that one.
struct TForm_Main::TRunningQueue {
  using TKind = TForm_Main::TRequestKind;
  struct TRequest {
    TKind Kind;
    std::string Text;
    bool operator==(const TRequest&) const = default;
  };
  struct TReport {
    TKvMessageKind Kind;
    std::string Text;
    bool operator==(const TReport&) const = default;
  };

  IMessageLoop& Loop;
  HWND Wnd = 0;
  bool TimerOn = false;
  // Requests and tray actions that are on the stack.
  int Depth = 0;
  std::deque<TRequest> Requests;
  // The report whose box is open, and those waiting for it.
  std::optional<TReport> Shown;
  std::deque<TReport> Reports;

  explicit TRunningQueue(IMessageLoop& ALoop) : Loop(ALoop) {}
  ~TRunningQueue() {
    if (Wnd != 0)
      Loop.DeallocateHWnd(Wnd);
  }
  TRunningQueue(const TRunningQueue&) = delete;
  TRunningQueue& operator=(const TRunningQueue&) = delete;

  void Add(TRequest Request) {
    if (Request.Kind != TKind::Action && !Requests.empty() && Requests.back() == Request)
      return;
    Requests.push_back(std::move(Request));
  }
  // True when the report merges with one shown or waiting.
  bool Known(const TReport& Report) const {
    return Shown == Report || std::find(Reports.begin(), Reports.end(), Report) != Reports.end();
  }
  void Arm() {
    if (!TimerOn)
      TimerOn = Loop.SetTimer(Wnd, RetryInterval);
  }
  void Disarm() {
    if (TimerOn)
      Loop.KillTimer(Wnd);
    TimerOn = false;
  }
};

namespace {

// Counts what runs as on the stack until it returns, however it returns.
class TOnStack {
 public:
  explicit TOnStack(int& ADepth) : Depth(ADepth) { ++Depth; }
  ~TOnStack() { --Depth; }
  TOnStack(const TOnStack&) = delete;
  TOnStack& operator=(const TOnStack&) = delete;

 private:
  int& Depth;
};

}  // namespace

void TForm_Main::InitRunningState() {
  if (FRunningQueue)
    return;
  // Deleted where the queue's type is known.
  const auto Delete = [](TRunningQueue* Queue) {
    const std::unique_ptr<TRunningQueue> Owned(Queue);
  };
  FRunningQueue = {std::make_unique<TRunningQueue>(Globals.Loop).release(), Delete};
  TRunningQueue& Queue = *FRunningQueue;
  Queue.Wnd = Globals.Loop.AllocateHWnd([this](TMessage& Message) {
    if (Message.Msg != WM_TIMER)
      return;
    RunQueuedRequests();
    if (FRunningQueue->Requests.empty())
      FRunningQueue->Disarm();
  });

  Label_Status = new QLabel(StatusBar);
  Label_Status->setObjectName("Label_Status");
  Label_Status->setTextFormat(Qt::PlainText);
  StatusBar->addPermanentWidget(Label_Status, 1);

  // A coarse timer may fire early, and the first tick would read no time at all.
  Timer_Status->setTimerType(Qt::PreciseTimer);
  Globals.TrayIcon->BeforeAdd = [this] {
    if (FTipStale && Globals.Planner->IsRunning())
      RunGuarded(Globals.Reporter, [this] { RefreshStatus(isVisible(), true); });
  };

  const auto Guarded = [this](void (TForm_Main::*Handler)()) {
    return
        [this, Handler] { RunGuarded(Globals.Reporter, [this, Handler] { (this->*Handler)(); }); };
  };
  connect(BB_Start, &QPushButton::clicked, this, Guarded(&TForm_Main::BB_StartClick));
  connect(BB_Stop, &QPushButton::clicked, this, Guarded(&TForm_Main::BB_StopClick));
  connect(BB_Now, &QPushButton::clicked, this, Guarded(&TForm_Main::BB_NowClick));
}

// -------------------------------------------------------------------------------------------
// Looks and status

void TForm_Main::SetRunningState(bool Running) {
  SetIdleButtons(!Running);
  Globals.TrayIcon->SetActiveIcon(Running);
  if (Running)
    Timer_Status->start();
  else
    Timer_Status->stop();
  Panel_EventsCtrls->setEnabled(!Running);
  Panel_ActionsCtrls->setEnabled(!Running);
  SetListMenusAvailable(!Running);
}

void TForm_Main::SetIdleButtons(bool Idle) {
  BB_Start->setEnabled(Idle);
  BB_Start->setVisible(Idle);
  BB_Stop->setEnabled(!Idle);
  BB_Stop->setVisible(!Idle);
  if (MenuItem_Start != nullptr)
    MenuItem_Start->setEnabled(Idle);
  if (MenuItem_Stop != nullptr)
    MenuItem_Stop->setEnabled(!Idle);
  if (PM_Tray != nullptr) {
    QAction* Default = Idle ? MenuItem_Start : MenuItem_Stop;
    if (Default != nullptr)
      PM_Tray->setDefaultAction(Default);
  }
}

void TForm_Main::SetStatus(const std::string& Text, const std::string& Hint) {
  FWindowStatusStale = false;
  FTipStale = false;
  FStatusText = Text;
  if (Label_Status != nullptr)
    Label_Status->setText(FromUtf8(Text));
  Globals.TrayIcon->SetHint(Hint.empty() ? Text : Hint);
}

void TForm_Main::UpdateStatus() {
  RefreshStatus(isVisible(), Globals.TrayIcon->Added());
}

void TForm_Main::RefreshStatus(bool WindowShown, bool TipShown) {
  const TKvPlanner& Planner = *Globals.Planner;
  const int Rows = LV_Events->topLevelItemCount();
  if (!Planner.IsRunning()) {
    for (int I = 0; I < Rows; ++I)
      SetRowStatus(LV_Events->topLevelItem(I), QString());
    return;
  }
  // Hours in the tray cost nothing: what nobody can see is left until it shows.
  if (!WindowShown && !TipShown) {
    FWindowStatusStale = true;
    FTipStale = true;
    return;
  }
  const std::string Text =
      SRunningFor + SecondsToTimeText(static_cast<std::int64_t>(Planner.GetRunningTime() / 1000));
  std::string FirstStatus;
  if (WindowShown) {
    for (int I = 0; I < Rows; ++I) {
      const std::string Status = Planner.GetEventStatus(I);
      SetRowStatus(LV_Events->topLevelItem(I), FromUtf8(Status));
      if (I == 0)
        FirstStatus = Status;
    }
  } else if (Rows == 1) {
    FirstStatus = Planner.GetEventStatus(0);
  }
  std::string Hint;
  if (Rows == 1)
    Hint = Planner.GetEventCaption(0) + "\r\n" + FirstStatus;
  else
    Hint = Text + "\r\n" + SMonitoringBefore + std::to_string(Rows) + SMonitoringAfter;
  if (WindowShown) {
    SetStatus(Text, Hint);
    return;
  }
  // Qt tells nobody when a tooltip is about to show, and a status notifier host shows the
  // text it was last sent: the tooltip is kept current, the tray told only of changes.
  FWindowStatusStale = true;
  Globals.TrayIcon->SetHint(Hint);
}

void TForm_Main::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (FWindowStatusStale && Globals.Planner->IsRunning())
    RunGuarded(Globals.Reporter, [this] { RefreshStatus(true, Globals.TrayIcon->Added()); });
}

void TForm_Main::Timer_StatusTimer() {
  UpdateStatus();
}

// -------------------------------------------------------------------------------------------
// Commands

void TForm_Main::BB_StartClick() {
  Globals.Planner->Start();
}

void TForm_Main::BB_StopClick() {
  Globals.Planner->Stop();
}

void TForm_Main::BB_NowClick() {
  Globals.Planner->RunActions();
}

void TForm_Main::MenuItem_StartClick() {
  BB_StartClick();
}

void TForm_Main::MenuItem_StopClick() {
  BB_StopClick();
}

void TForm_Main::MI_NowClick() {
  BB_NowClick();
}

// -------------------------------------------------------------------------------------------
// Planner reports

void TForm_Main::PlannerPrepare() {
  TKvPlanner& Planner = *Globals.Planner;
  Planner.Clear();
  Planner.SetLogic(GetLogic());
  TKvActions Actions;
  GetActions(Actions);
  Planner.SetActions(std::move(Actions));
  TKvEvents Events;
  GetEvents(Events);
  Planner.SetEvents(std::move(Events));
}

void TForm_Main::PlannerStarted() {
  SetRunningState(true);
  SetStatus(SStarted, "");
  if (MinimizeOnEventsStart)
    ShowHideForm(true);
  if (ShowTrayMessages)
    Globals.TrayIcon->ShowBalloon(SStarted, SEventsStarted);
}

void TForm_Main::PlannerStopped() {
  SetRunningState(false);
  UpdateStatus();
  SetStatus(SStopped, "");
  if (ShowTrayMessages)
    Globals.TrayIcon->ShowBalloon(SStopped, SEventsStopped);
}

void TForm_Main::PlannerFinished() {
  SetRunningState(false);
  UpdateStatus();
  SetStatus(SFinished, "");
  if (ShowTrayMessages)
    Globals.TrayIcon->ShowBalloon(SFinished, SActionsExecuted);
}

void TForm_Main::PlannerExit() {
  // Deep inside the run that asked for it: the window only closes here, and goes once the
  // message loop has returned.
  close();
  if (!IsClosing())
    ExitProgram();
}

void TForm_Main::PlannerMessage(TKvMessageKind Kind, const std::string& Text) {
  if (IsClosing()) {
    // On the way out, perhaps at the end of the desktop session: nobody would answer a box.
    std::fprintf(stderr, "Korvane: %s\n", BoxText(Text).toLocal8Bit().constData());
    return;
  }
  TRunningQueue& Queue = *FRunningQueue;
  TRunningQueue::TReport Report{Kind, Text};
  if (Queue.Shown) {
    // A box is open, and this report came through its loop: it waits for that box.
    if (!Queue.Known(Report))
      Queue.Reports.push_back(std::move(Report));
    return;
  }
  struct TClosed {
    TRunningQueue& Queue;
    ~TClosed() {
      Queue.Shown.reset();
      Queue.Reports.clear();
    }
  } Closed{Queue};
  for (;;) {
    Queue.Shown = Report;
    if (PlannerMessageBox)
      PlannerMessageBox(Report.Kind, Report.Text);
    else
      ShowPlannerBox(isVisible() ? this : nullptr, Report.Kind, Report.Text);
    if (Queue.Reports.empty() || IsClosing())
      break;
    Report = std::move(Queue.Reports.front());
    Queue.Reports.pop_front();
  }
}

// -------------------------------------------------------------------------------------------
// Posted requests

void TForm_Main::WMStartPlanner(TMessage& /*Message*/) {
  QueueRequest(TRequestKind::StartPlanner, {});
}

void TForm_Main::WMRunAction(TMessage& Message) {
  bool Found = false;
  std::string Caption = TakeText(Message, Found);
  if (Found)
    QueueRequest(TRequestKind::Action, std::move(Caption));
}

void TForm_Main::WMRunPreset(TMessage& Message) {
  bool Found = false;
  std::string Name = TakeText(Message, Found);
  if (Found)
    QueueRequest(TRequestKind::Preset, std::move(Name));
}

// The user's own clicks do not wait for open windows: the tray menu stays within reach while
// an action's window is open, and the protection prompt opens once at most.
void TForm_Main::WMTrayIcon(TMessage& Message) {
  switch (static_cast<std::uint32_t>(Message.LParam)) {
    case WM_LBUTTONUP:
      if (isVisible()) {
        raise();
        activateWindow();
      }
      break;
    case WM_LBUTTONDBLCLK:
      if (isVisible() || CheckProtection())
        ToggleVisible();
      break;
    case WM_RBUTTONUP:
      if (!CheckProtection())
        break;
      if (isVisible()) {
        raise();
        activateWindow();
      }
      if (PM_Tray != nullptr)
        PM_Tray->popup(QCursor::pos());
      break;
    default:
      break;
  }
}

void TForm_Main::RunActionByCaption(const std::string& Caption) {
  if (IsClosing() || Globals.Planner->IsAborted())
    return;
  // Posted requests wait for it as for any other action.
  const TOnStack Running(FRunningQueue->Depth);
  ExecuteActionByCaption(Globals.ActionTypes, Caption);
}

void TForm_Main::QueueRequest(TRequestKind Kind, std::string Text) {
  if (IsClosing() || Globals.Planner->IsAborted())
    return;
  FRunningQueue->Add({Kind, std::move(Text)});
  RunQueuedRequests();
}

std::size_t TForm_Main::QueuedActionCount() const {
  if (!FRunningQueue)
    return 0;
  const auto& Requests = FRunningQueue->Requests;
  return static_cast<std::size_t>(std::count_if(
      Requests.begin(), Requests.end(), [](auto& R) { return R.Kind == TRequestKind::Action; }));
}

std::size_t TForm_Main::QueuedRequestCount() const {
  return FRunningQueue ? FRunningQueue->Requests.size() : 0;
}

bool TForm_Main::RequestsMustWait() const {
  const TRunningQueue& Queue = *FRunningQueue;
  return Queue.Depth > 0 || Queue.Shown || Globals.Planner->IsExecuting() ||
         QApplication::activeModalWidget() != nullptr ||
         (Form_Items != nullptr && Form_Items->isVisible());
}

void TForm_Main::RunQueuedRequests() {
  TRunningQueue& Queue = *FRunningQueue;
  while (!Queue.Requests.empty()) {
    if (IsClosing() || Globals.Planner->IsAborted()) {
      Queue.Requests.clear();
      return;
    }
    if (RequestsMustWait()) {
      Queue.Arm();
      return;
    }
    const TRunningQueue::TRequest Request = std::move(Queue.Requests.front());
    Queue.Requests.pop_front();
    const TOnStack Running(Queue.Depth);
    // One failing request neither stops those after it nor leaves the depth counted.
    RunGuarded(Globals.Reporter, [&] {
      switch (Request.Kind) {
        case TRequestKind::Action:
          ExecuteActionByCaption(Globals.ActionTypes, Request.Text);
          break;
        case TRequestKind::Preset:
          RunPreset(Request.Text);
          break;
        case TRequestKind::StartPlanner:
          if (Globals.Planner->State() == psStopped)
            Globals.Planner->Start();
          break;
      }
    });
  }
}

void TForm_Main::RunPreset(const std::string& Name) {
  TKvPlanner& Planner = *Globals.Planner;
  Planner.Stop();
  if (IsBarePresetName(Name))
    Presets().LoadPreset(Name);
  Planner.Start();
}

// -------------------------------------------------------------------------------------------

void TForm_Main::StartWebServer() {
  Globals.Server->Start(GetWebSettings());
}
