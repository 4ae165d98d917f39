#include "kit/FakeMessageLoop.h"

HWND TFakeMessageLoop::AllocateHWnd(TWndProc Proc) {
  const HWND Wnd = NextHandle++;
  Windows[Wnd].Proc = std::make_shared<TWndProc>(std::move(Proc));
  return Wnd;
}

void TFakeMessageLoop::DeallocateHWnd(HWND Wnd) {
  Windows.erase(Wnd);
}

bool TFakeMessageLoop::PostMessage(HWND Wnd, std::uint32_t Msg, std::uintptr_t WParam,
                                   std::intptr_t LParam, std::unique_ptr<TPayload> Payload) {
  TPost Post{Wnd, {}};
  Post.Message.Msg = Msg;
  Post.Message.WParam = WParam;
  Post.Message.LParam = LParam;
  Post.Message.Payload = std::move(Payload);
  std::lock_guard<std::mutex> Hold(QueueLock);
  Queue.push_back(std::move(Post));
  return true;
}

bool TFakeMessageLoop::SetTimer(HWND Wnd, std::uint32_t Interval) {
  auto It = Windows.find(Wnd);
  if (It == Windows.end() || TimersFail)
    return false;
  const std::uint32_t Clamped = Interval == 0 ? 0 : std::max<std::uint32_t>(Interval, 10);
  It->second.Interval = Clamped;
  It->second.Due = NowMs + Clamped;
  return true;
}

void TFakeMessageLoop::KillTimer(HWND Wnd) {
  auto It = Windows.find(Wnd);
  if (It != Windows.end())
    It->second.Interval = 0;
}

bool TFakeMessageLoop::HasTimer(HWND Wnd) const {
  auto It = Windows.find(Wnd);
  return It != Windows.end() && It->second.Interval != 0;
}

std::size_t TFakeMessageLoop::PendingPosts() {
  std::lock_guard<std::mutex> Hold(QueueLock);
  return Queue.size();
}

void TFakeMessageLoop::Deliver(HWND Wnd, TMessage& Message) {
  auto It = Windows.find(Wnd);
  if (It == Windows.end())
    return;  // a window that is gone: dropped, payload freed
  std::shared_ptr<TWndProc> Proc = It->second.Proc;
  ++Depth;
  struct TLeave {
    int& D;
    ~TLeave() { --D; }
  } Leave{Depth};
  if (Reporter)
    RunGuarded(*Reporter, [&] { (*Proc)(Message); });
  else
    (*Proc)(Message);
}

bool TFakeMessageLoop::DeliverOnePost() {
  TPost Post;
  {
    std::lock_guard<std::mutex> Hold(QueueLock);
    if (Queue.empty())
      return false;
    Post = std::move(Queue.front());
    Queue.pop_front();
  }
  Deliver(Post.Wnd, Post.Message);
  return true;
}

bool TFakeMessageLoop::DeliverOneDueTimer() {
  // The earliest due timer; ties go to the older window.
  HWND Best = 0;
  std::uint64_t BestDue = 0;
  for (auto& [Wnd, W] : Windows) {
    if (W.Interval != 0 && W.Due <= NowMs && (Best == 0 || W.Due < BestDue)) {
      Best = Wnd;
      BestDue = W.Due;
    }
  }
  if (Best == 0)
    return false;
  TWindow& W = Windows[Best];
  // Missed periods coalesce into one tick; the phase is kept.
  const std::uint64_t Missed = (NowMs - W.Due) / W.Interval;
  W.Due += (Missed + 1) * W.Interval;
  TMessage Message;
  Message.Msg = WM_TIMER;
  Message.WParam = 1;
  Deliver(Best, Message);
  return true;
}

void TFakeMessageLoop::runUntilIdle() {
  for (;;) {
    if (DeliverOnePost())
      continue;
    if (DeliverOneDueTimer())
      continue;
    break;
  }
}

void TFakeMessageLoop::advance(std::uint64_t Ms) {
  const std::uint64_t End = NowMs + Ms;
  runUntilIdle();
  for (;;) {
    std::uint64_t Next = End;
    bool Found = false;
    for (auto& [Wnd, W] : Windows) {
      if (W.Interval != 0 && W.Due <= Next) {
        Next = W.Due;
        Found = true;
      }
    }
    if (!Found)
      break;
    if (Next > NowMs)
      NowMs = Next;
    runUntilIdle();
  }
  if (End > NowMs)
    NowMs = End;
  runUntilIdle();
}
