#include "platform/QtMessageLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

const QEvent::Type PostedMessageType = static_cast<QEvent::Type>(QEvent::registerEventType());

// A posted message; destroying an undelivered one frees its payload.
class TPostedMessage : public QEvent {
 public:
  TPostedMessage(HWND Wnd, TMessage Message)
      : QEvent(PostedMessageType), Wnd(Wnd), Message(std::move(Message)) {}
  HWND Wnd;
  TMessage Message;
};

}  // namespace

// Guards posting against the router going away while another thread posts.
struct TQtMessageLoop::TGate {
  std::mutex Lock;
  QObject* Target = nullptr;
};

namespace {

// A gate outlives its loop, for a post that races with the loop's end. Retired gates stay
// reachable from here for the rest of the process.
void RetireGate(void* Gate) {
  static auto* Lock = new std::mutex;
  static auto* Retired = new std::vector<void*>;
  std::lock_guard<std::mutex> Hold(*Lock);
  Retired->push_back(Gate);
}

}  // namespace

class TQtMessageLoop::TRouter : public QObject {
 public:
  explicit TRouter(IExceptionReporter& Reporter) : Reporter(Reporter) {}

  struct TWindow {
    std::shared_ptr<TWndProc> Proc;
    int TimerId = 0;
  };

  IExceptionReporter& Reporter;
  std::unordered_map<HWND, TWindow> Windows;
  std::unordered_map<int, HWND> Timers;
  HWND NextHandle = 1;

  void Deliver(HWND Wnd, TMessage& Message) {
    auto It = Windows.find(Wnd);
    if (It == Windows.end())
      return;
    // The procedure may release its own window while it runs.
    std::shared_ptr<TWndProc> Proc = It->second.Proc;
    RunGuarded(Reporter, [&] { (*Proc)(Message); });
  }

 protected:
  void customEvent(QEvent* Event) override {
    if (Event->type() != PostedMessageType)
      return;
    auto* Posted = static_cast<TPostedMessage*>(Event);
    Deliver(Posted->Wnd, Posted->Message);
  }

  void timerEvent(QTimerEvent* Event) override {
    auto It = Timers.find(Event->timerId());
    if (It == Timers.end())
      return;
    TMessage Message;
    Message.Msg = WM_TIMER;
    Message.WParam = 1;
    Deliver(It->second, Message);
  }
};

TQtMessageLoop::TQtMessageLoop(IExceptionReporter& Reporter)
    : Gate(new TGate), Router(std::make_unique<TRouter>(Reporter)) {
  std::lock_guard<std::mutex> Hold(Gate->Lock);
  Gate->Target = Router.get();
}

TQtMessageLoop::~TQtMessageLoop() {
  {
    std::lock_guard<std::mutex> Hold(Gate->Lock);
    Gate->Target = nullptr;
  }
  RetireGate(Gate);
  // Qt discards the router's pending events, and with them their payloads.
  Router.reset();
}

HWND TQtMessageLoop::AllocateHWnd(TWndProc Proc) {
  const HWND Wnd = Router->NextHandle++;
  Router->Windows[Wnd].Proc = std::make_shared<TWndProc>(std::move(Proc));
  return Wnd;
}

void TQtMessageLoop::DeallocateHWnd(HWND Wnd) {
  KillTimer(Wnd);
  Router->Windows.erase(Wnd);
}

bool TQtMessageLoop::PostMessage(HWND Wnd, std::uint32_t Msg, std::uintptr_t WParam,
                                 std::intptr_t LParam, std::unique_ptr<TPayload> Payload) {
  TMessage Message;
  Message.Msg = Msg;
  Message.WParam = WParam;
  Message.LParam = LParam;
  Message.Payload = std::move(Payload);
  std::lock_guard<std::mutex> Hold(Gate->Lock);
  if (!Gate->Target)
    return false;
  QCoreApplication::postEvent(Gate->Target, new TPostedMessage(Wnd, std::move(Message)));
  return true;
}

bool TQtMessageLoop::SetTimer(HWND Wnd, std::uint32_t Interval) {
  auto It = Router->Windows.find(Wnd);
  if (It == Router->Windows.end())
    return false;
  KillTimer(Wnd);
  if (Interval == 0)
    return true;
  // An out-of-range period is clamped rather than refused: callers count on getting a timer.
  const int Ms = static_cast<int>(std::clamp<std::uint32_t>(Interval, 10, INT_MAX));
  const int Id = Router->startTimer(Ms, Qt::PreciseTimer);
  if (Id == 0)
    return false;
  It->second.TimerId = Id;
  Router->Timers[Id] = Wnd;
  return true;
}

void TQtMessageLoop::KillTimer(HWND Wnd) {
  auto It = Router->Windows.find(Wnd);
  if (It == Router->Windows.end() || It->second.TimerId == 0)
    return;
  Router->killTimer(It->second.TimerId);
  Router->Timers.erase(It->second.TimerId);
  It->second.TimerId = 0;
}

void TQtMessageLoop::ProcessMessages() {
  QCoreApplication::processEvents();
}

void TQtMessageLoop::RunFor(std::uint32_t Ms) {
  QEventLoop Nested;
  QTimer::singleShot(static_cast<int>(std::min<std::uint32_t>(Ms, INT_MAX)), Qt::PreciseTimer,
                     &Nested, &QEventLoop::quit);
  Nested.exec();
}
