#include "platform/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/ErrorText.h"
#include "platform/HttpRequestParser.h"
#include "platform/HttpResponseWriter.h"
#include "platform/UniqueFd.h"

namespace {

using TClock = std::chrono::steady_clock;

int MsLeft(TClock::time_point Deadline) {
  const auto Left =
      std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now()).count();
  return Left <= 0 ? 0 : static_cast<int>(Left);
}

// Writes all of Data before the deadline; false when the peer is gone or time ran out.
bool SendAll(int Fd, std::string_view Data, TClock::time_point Deadline) {
  while (!Data.empty()) {
    const ssize_t N = send(Fd, Data.data(), Data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (N > 0) {
      Data.remove_prefix(static_cast<std::size_t>(N));
      continue;
    }
    if (N < 0 && errno == EINTR)
      continue;
    if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int Left = MsLeft(Deadline);
      if (Left == 0)
        return false;
      pollfd P{Fd, POLLOUT, 0};
      if (poll(&P, 1, Left) < 0 && errno != EINTR)
        return false;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

namespace {

void Wake(int Fd) {
  const std::uint64_t One = 1;
  if (write(Fd, &One, sizeof One) < 0) {
    // The counter is full only after 2^64 - 1 wakes.
  }
}

std::chrono::milliseconds Ms(int N) {
  return std::chrono::milliseconds(N);
}

}  // namespace

struct THttpServer::TShared {
  // When the last thread is gone, what it left open goes with this state.
  TShared(THttpHandler AHandler, THttpServerOptions AOptions)
      : Handler(std::move(AHandler)), Options(AOptions) {}

  const THttpHandler Handler;
  const THttpServerOptions Options;
  TUniqueFd ListenFd;
  TUniqueFd WakeFd;
  TUniqueFd PollFd;
  std::uint16_t Port = 0;
  std::atomic<bool> Stopping{false};

  // The connections being served, and the workers; under Lock.
  struct TConnection {
    // The worker serving it owns the descriptor; this copy lets Stop and eviction shut it down.
    int Fd = -1;
    std::uint32_t Peer = 0;
    TClock::time_point Accepted;
    // Some of the request has arrived.
    bool Started = false;
    // The request is in and its reply on the way: Stop lets it finish, nothing evicts it.
    bool Responding = false;
    bool Evicted = false;
  };
  std::mutex Lock;
  std::condition_variable Changed;
  std::map<std::uint64_t, TConnection> Live;
  std::map<std::uint64_t, std::thread> Workers;
  std::vector<std::thread> Finished;
  // Workers in accept or on their way there: Stop closes the listener once none is.
  std::size_t Accepting = 0;
  std::uint64_t NextId = 1;

  // Connections after their reply, owned by the housekeeper; under HouseLock.
  struct TDrain {
    TClock::time_point Deadline;
    std::size_t Bytes = 0;
    std::uint64_t Seq = 0;
    TUniqueFd Fd;
  };
  struct TDelayed {
    TUniqueFd Fd;
    std::string Reply;
  };
  std::mutex HouseLock;
  std::map<int, TDrain> Draining;
  std::deque<std::tuple<TClock::time_point, int, std::uint64_t>> DrainOrder;
  std::multimap<TClock::time_point, TDelayed> Delayed;
  std::uint64_t NextSeq = 1;
  bool HouseGone = false;
  std::thread Housekeeper;

  enum class TEnd { Close, Drain, Delay };

  // Under Lock. False when no thread could be made.
  bool SpawnWorker(const std::shared_ptr<TShared>& Self);
  static void WorkerLoop(const std::shared_ptr<TShared>& S, std::uint64_t WorkerId);
  static void HouseLoop(const std::shared_ptr<TShared>& S);
  TEnd Serve(std::uint64_t Id, int Fd, const std::string& Peer, std::string& Reply,
             TClock::time_point& Due);
  // The reply has left: the peer gets what was written, and unread input is read away so the
  // close sends no reset.
  void StartDrain(TUniqueFd Fd);
  void StartDelay(TUniqueFd Fd, std::string Reply, TClock::time_point Due);
  void CloseDrained(int Fd);
  void ReadDrained(int Fd);
  // At the cap with someone in the backlog: the oldest connection without a whole request of
  // an address above its fair share makes room. False when there is none to drop.
  bool EvictForWaiting();
};

bool THttpServer::TShared::SpawnWorker(const std::shared_ptr<TShared>& Self) {
  const std::uint64_t WorkerId = NextId++;
  try {
    // Made under the lock: the worker's end takes it, so it finds its entry.
    Workers.emplace(WorkerId, std::thread(&TShared::WorkerLoop, Self, WorkerId));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void THttpServer::TShared::WorkerLoop(const std::shared_ptr<TShared>& S, std::uint64_t WorkerId) {
  const std::size_t Cap = S->Options.MaxConnections;
  std::unique_lock<std::mutex> G(S->Lock);
  for (;;) {
    if (S->Stopping.load())
      break;
    ++S->Accepting;
    G.unlock();
    sockaddr_in PeerAddress{};
    socklen_t Len = sizeof PeerAddress;
    // Blocking: the system wakes one waiting worker per connection; SO_RCVTIMEO bounds the wait.
    TUniqueFd Connection(
        accept4(S->ListenFd.Get(), reinterpret_cast<sockaddr*>(&PeerAddress), &Len, SOCK_CLOEXEC));
    const int Error = errno;
    G.lock();
    --S->Accepting;
    if (S->Stopping.load())
      break;
    const int Fd = Connection.Get();
    if (Fd < 0) {
      if (Error == EAGAIN || Error == EWOULDBLOCK) {
        // Idle for a while: more workers than the load needs.
        if (S->Workers.size() > 1)
          break;
        continue;
      }
      if (Error != EINTR && Error != ECONNABORTED)
        // Out of descriptors (or worse): the pending connection stays ready, so wait instead of
        // spinning.
        S->Changed.wait_for(G, Ms(S->Options.AcceptBackoffMs), [&] { return S->Stopping.load(); });
      continue;
    }
    const std::uint64_t Id = S->NextId++;
    S->Live[Id] = TConnection{Fd, ntohl(PeerAddress.sin_addr.s_addr), TClock::now()};
    // Someone waits in accept as long as a slot is free.
    if (S->Accepting == 0 && S->Workers.size() < Cap)
      S->SpawnWorker(S);
    if (S->Live.size() >= Cap)
      Wake(S->WakeFd.Get());  // all slots taken: the housekeeper watches the backlog
    G.unlock();

    char PeerText[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &PeerAddress.sin_addr, PeerText, sizeof PeerText);
    std::string Reply;
    TClock::time_point Due;
    const TEnd End = S->Serve(Id, Fd, PeerText, Reply, Due);

    G.lock();
    const bool WasFull = S->Live.size() >= Cap;
    // Once out of Live nothing else touches the descriptor, so it may close outside the lock.
    S->Live.erase(Id);
    const bool Stopped = S->Stopping.load();
    S->Changed.notify_all();
    G.unlock();
    if (WasFull)
      Wake(S->WakeFd.Get());
    if (Stopped || End == TEnd::Close)
      Connection.Reset();
    else if (End == TEnd::Drain)
      S->StartDrain(std::move(Connection));
    else
      S->StartDelay(std::move(Connection), std::move(Reply), Due);
    G.lock();
  }
  auto It = S->Workers.find(WorkerId);
  if (It != S->Workers.end()) {
    S->Finished.push_back(std::move(It->second));
    S->Workers.erase(It);
  }
  S->Changed.notify_all();
  G.unlock();
  // The housekeeper joins the thread, unless Stop does.
  Wake(S->WakeFd.Get());
}

THttpServer::TShared::TEnd THttpServer::TShared::Serve(std::uint64_t Id, int Fd,
                                                       const std::string& Peer, std::string& Reply,
                                                       TClock::time_point& Due) {
  const THttpLimits& L = Options.Limits;
  const std::size_t HardLimit = L.MaxRequestLine + L.MaxHeaderBytes + L.MaxBody + 8;
  const TClock::time_point Start = TClock::now();
  // A connection that says nothing is let go sooner than one that is sending.
  TClock::time_point Deadline =
      Start + Ms(std::min(Options.FirstByteTimeoutMs, Options.ReceiveTimeoutMs));
  std::string Data;
  bool SawLineEnd = false;
  bool SentContinue = false;
  std::size_t Needed = 0;  // known once the head is in
  char Buffer[8192];
  for (;;) {
    if (Stopping.load())
      return TEnd::Close;
    const std::size_t Room = std::min(sizeof Buffer, HardLimit - std::min(HardLimit, Data.size()));
    // The request is usually there already: read first, wait only when nothing is.
    const ssize_t N = recv(Fd, Buffer, std::max<std::size_t>(Room, 1), MSG_DONTWAIT);
    if (N < 0 && errno == EINTR)
      continue;
    if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int Left = MsLeft(Deadline);
      if (Left == 0)
        return TEnd::Close;  // too slow: closed without a reply
      pollfd P{Fd, POLLIN, 0};
      if (poll(&P, 1, Left) < 0 && errno != EINTR)
        return TEnd::Close;
      continue;
    }
    if (N <= 0)
      return TEnd::Close;  // the peer is gone, or was made room for, before its request was whole
    if (Data.empty()) {
      Deadline = Start + Ms(Options.ReceiveTimeoutMs);
      std::lock_guard<std::mutex> G(Lock);
      Live[Id].Started = true;
    }
    const std::string_view Chunk(Buffer, static_cast<std::size_t>(N));
    Data.append(Chunk);

    // Parsing again only when it can tell more keeps a byte-by-byte sender cheap.
    const bool NewLine = Chunk.find('\n') != std::string_view::npos;
    SawLineEnd = SawLineEnd || NewLine;
    const bool Worth = Needed > 0 ? Data.size() >= Needed
                                  : (NewLine || (!SawLineEnd && Data.size() > L.MaxRequestLine) ||
                                     Data.size() >= HardLimit);
    if (!Worth)
      continue;
    THttpParseResult R = ParseHttpRequest(Data, L);
    if (R.State == THttpParseState::Error) {
      SendAll(Fd, HttpErrorResponse(R.ErrorStatus), TClock::now() + Ms(Options.SendTimeoutMs));
      return TEnd::Drain;
    }
    if (R.State == THttpParseState::Incomplete) {
      if (R.HeadComplete) {
        Needed = R.TotalBytes;
        if (R.ExpectContinue && !SentContinue) {
          SentContinue = true;
          if (!SendAll(Fd, "HTTP/1.1 100 Continue\r\n\r\n",
                       TClock::now() + Ms(Options.SendTimeoutMs)))
            return TEnd::Close;
        }
      }
      continue;
    }
    {
      std::lock_guard<std::mutex> G(Lock);
      if (Stopping.load())
        return TEnd::Close;
      Live[Id].Responding = true;
    }
    R.Request.PeerAddress = Peer;
    THttpResponse Response;
    try {
      Handler(R.Request, Response);
    } catch (...) {
      Response = THttpResponse();
      Response.Status = 500;
      Response.ContentType.reset();
    }
    Reply = SerializeHttpResponse(Response, R.Request.Method == "HEAD");
    if (Response.DelayMs > 0) {
      Due = TClock::now() + Ms(Response.DelayMs);
      return TEnd::Delay;
    }
    SendAll(Fd, Reply, TClock::now() + Ms(Options.SendTimeoutMs));
    return TEnd::Drain;
  }
}

void THttpServer::TShared::StartDrain(TUniqueFd Connection) {
  const int Fd = Connection.Get();
  shutdown(Fd, SHUT_WR);
  // A peer that has read its reply and left needs no draining.
  char Byte;
  if (recv(Fd, &Byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0)
    return;
  std::lock_guard<std::mutex> G(HouseLock);
  if (HouseGone || Draining.size() >= Options.MaxDraining)
    return;
  const std::uint64_t Seq = NextSeq++;
  const TClock::time_point Deadline = TClock::now() + Ms(Options.DrainTimeoutMs);
  epoll_event E{};
  E.events = EPOLLIN | EPOLLRDHUP;
  E.data.fd = Fd;
  if (epoll_ctl(PollFd.Get(), EPOLL_CTL_ADD, Fd, &E) != 0)
    return;
  Draining[Fd] = TDrain{Deadline, 0, Seq, std::move(Connection)};
  if (DrainOrder.empty())
    Wake(WakeFd.Get());  // the housekeeper learns of the first deadline
  DrainOrder.emplace_back(Deadline, Fd, Seq);
}

void THttpServer::TShared::StartDelay(TUniqueFd Connection, std::string Reply,
                                      TClock::time_point Due) {
  {
    std::lock_guard<std::mutex> G(HouseLock);
    if (HouseGone)
      return;
    if (Delayed.size() < Options.MaxDelayed) {
      Delayed.emplace(Due, TDelayed{std::move(Connection), std::move(Reply)});
      Wake(WakeFd.Get());
      return;
    }
  }
  // More delayed replies than the bound: this one is beyond what the server takes on.
  SendAll(Connection.Get(), HttpErrorResponse(503), TClock::now() + Ms(Options.SendTimeoutMs));
  StartDrain(std::move(Connection));
}

void THttpServer::TShared::CloseDrained(int Fd) {
  // Under HouseLock. Closing also takes the descriptor out of the epoll set.
  Draining.erase(Fd);
}

void THttpServer::TShared::ReadDrained(int Fd) {
  std::lock_guard<std::mutex> G(HouseLock);
  auto It = Draining.find(Fd);
  if (It == Draining.end())
    return;
  char Buffer[4096];
  for (;;) {
    const ssize_t N = recv(Fd, Buffer, sizeof Buffer, MSG_DONTWAIT);
    if (N < 0 && errno == EINTR)
      continue;
    if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return;
    if (N > 0) {
      It->second.Bytes += static_cast<std::size_t>(N);
      if (It->second.Bytes < Options.DrainBytes)
        continue;
    }
    CloseDrained(Fd);
    return;
  }
}

bool THttpServer::TShared::EvictForWaiting() {
  std::lock_guard<std::mutex> G(Lock);
  if (Live.size() < Options.MaxConnections)
    return true;  // a slot is free: a worker takes the waiting one
  std::map<std::uint32_t, std::size_t> PerPeer;
  for (const auto& [Id, C] : Live) {
    if (C.Evicted)
      return true;  // one is on its way out already
    ++PerPeer[C.Peer];
  }
  const TClock::time_point Ripe = TClock::now() - Ms(Options.EvictAfterMs);
  TConnection* Best = nullptr;
  for (auto& [Id, C] : Live) {
    if (C.Responding || C.Accepted > Ripe || PerPeer[C.Peer] <= Options.FairShare)
      continue;
    // One that has sent nothing goes before one that is sending; then the oldest.
    if (Best == nullptr || (!C.Started && Best->Started) ||
        (C.Started == Best->Started && C.Accepted < Best->Accepted))
      Best = &C;
  }
  if (Best == nullptr)
    return false;
  Best->Evicted = true;
  shutdown(Best->Fd, SHUT_RDWR);
  return true;
}

void THttpServer::TShared::HouseLoop(const std::shared_ptr<TShared>& S) {
  const std::size_t Cap = S->Options.MaxConnections;
  bool Watching = false;  // the listener is in the epoll set
  TClock::time_point LookAgain = TClock::time_point::max();
  epoll_event Events[64];
  for (;;) {
    TClock::time_point Next = LookAgain;
    {
      std::lock_guard<std::mutex> G(S->HouseLock);
      if (!S->DrainOrder.empty())
        Next = std::min(Next, std::get<0>(S->DrainOrder.front()));
      if (!S->Delayed.empty())
        Next = std::min(Next, S->Delayed.begin()->first);
    }
    const int Timeout = Next == TClock::time_point::max() ? -1 : MsLeft(Next) + 1;
    const int N = epoll_wait(S->PollFd.Get(), Events, 64, Timeout);
    if (S->Stopping.load())
      break;
    bool Waiting = false;
    for (int I = 0; I < N; ++I) {
      const int Fd = Events[I].data.fd;
      if (Fd == S->WakeFd.Get()) {
        std::uint64_t Count = 0;
        if (read(S->WakeFd.Get(), &Count, sizeof Count) < 0) {
          // Another wake took it.
        }
      } else if (Fd == S->ListenFd.Get()) {
        Waiting = true;
      } else {
        S->ReadDrained(Fd);
      }
    }

    const TClock::time_point Now = TClock::now();
    std::vector<TDelayed> Due;
    {
      std::lock_guard<std::mutex> G(S->HouseLock);
      while (!S->DrainOrder.empty() && std::get<0>(S->DrainOrder.front()) <= Now) {
        const auto [Deadline, Fd, Seq] = S->DrainOrder.front();
        S->DrainOrder.pop_front();
        auto It = S->Draining.find(Fd);
        if (It != S->Draining.end() && It->second.Seq == Seq)
          S->CloseDrained(Fd);
      }
      while (!S->Delayed.empty() && S->Delayed.begin()->first <= Now) {
        Due.push_back(std::move(S->Delayed.begin()->second));
        S->Delayed.erase(S->Delayed.begin());
      }
    }
    for (TDelayed& D : Due) {
      // The replies that wait are short: one send takes them, else the peer is not reading.
      if (send(D.Fd.Get(), D.Reply.data(), D.Reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
          static_cast<ssize_t>(D.Reply.size()))
        S->StartDrain(std::move(D.Fd));
      else
        D.Fd.Reset();
    }

    // While every slot is taken, the backlog is watched for someone waiting.
    if (Now >= LookAgain)
      LookAgain = TClock::time_point::max();
    if (Waiting && !S->EvictForWaiting())
      // Nobody may be dropped yet: look again shortly rather than at every wake.
      LookAgain = Now + Ms(std::clamp(S->Options.EvictAfterMs / 4, 1, 100));
    bool Full, Leaving = false;
    std::vector<std::thread> Done;
    {
      std::lock_guard<std::mutex> G(S->Lock);
      Full = S->Live.size() >= Cap;
      for (const auto& [Id, C] : S->Live)
        Leaving = Leaving || C.Evicted;
      Done.swap(S->Finished);
    }
    // While one is being dropped, its worker's end (a wake) is what to wait for.
    const bool Watch = Full && !Leaving && LookAgain == TClock::time_point::max();
    if (Watch != Watching) {
      epoll_event E{};
      E.events = EPOLLIN;
      E.data.fd = S->ListenFd.Get();
      epoll_ctl(S->PollFd.Get(), Watch ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, S->ListenFd.Get(), &E);
      Watching = Watch;
    }
    for (auto& T : Done)
      if (T.joinable())
        T.join();
  }
  std::lock_guard<std::mutex> G(S->HouseLock);
  S->HouseGone = true;
  S->Draining.clear();
  S->DrainOrder.clear();
  S->Delayed.clear();
}

THttpServer::THttpServer(THttpHandler Handler, THttpServerOptions Options)
    : Shared(std::make_shared<TShared>(std::move(Handler), Options)) {}

THttpServer::~THttpServer() {
  Stop();
}

bool THttpServer::Active() const {
  return static_cast<bool>(Shared->ListenFd);
}

std::uint16_t THttpServer::BoundPort() const {
  return Active() ? Shared->Port : 0;
}

std::size_t THttpServer::LiveConnections() const {
  std::lock_guard<std::mutex> G(Shared->Lock);
  return Shared->Live.size();
}

void THttpServer::Listen(const std::string& IP, std::uint16_t Port) {
  Stop();
  // A fresh state per run: threads left from the last run keep theirs.
  Shared = std::make_shared<TShared>(Shared->Handler, Shared->Options);
  TShared& S = *Shared;
  // Nothing is left open when listening fails.
  const auto Fail = [&](int Error) {
    S.ListenFd.Reset();
    S.WakeFd.Reset();
    S.PollFd.Reset();
    throw std::runtime_error("Could not bind socket: " + SystemErrorText(Error) + " (" + IP + ":" +
                             std::to_string(Port) + ")");
  };
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(Port);
  // Numeric addresses only: nothing here ever listens on every interface by accident.
  if (inet_pton(AF_INET, IP.c_str(), &Address.sin_addr) != 1)
    Fail(EADDRNOTAVAIL);
  TUniqueFd Listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int Fd = Listener.Get();
  if (Fd < 0)
    Fail(errno);
  // Restarting right after replies closed connections (TIME_WAIT) must not fail; unlike
  // SO_REUSEPORT this lets no second listener share the port.
  const int One = 1;
  if (setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &One, sizeof One) < 0)
    Fail(errno);
  if (bind(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) < 0)
    Fail(errno);
  if (listen(Fd, S.Options.Backlog) < 0)
    Fail(errno);
  socklen_t Len = sizeof Address;
  if (getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Len) < 0)
    Fail(errno);
  // A worker waiting in accept this long without a connection may end.
  timeval Idle{S.Options.IdleWorkerMs / 1000, (S.Options.IdleWorkerMs % 1000) * 1000};
  if (setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &Idle, sizeof Idle) < 0)
    Fail(errno);
  S.WakeFd.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!S.WakeFd)
    Fail(errno);
  S.PollFd.Reset(epoll_create1(EPOLL_CLOEXEC));
  if (!S.PollFd)
    Fail(errno);
  epoll_event E{};
  E.events = EPOLLIN;
  E.data.fd = S.WakeFd.Get();
  if (epoll_ctl(S.PollFd.Get(), EPOLL_CTL_ADD, S.WakeFd.Get(), &E) < 0)
    Fail(errno);
  S.ListenFd = std::move(Listener);
  S.Port = ntohs(Address.sin_port);
  try {
    S.Housekeeper = std::thread(&TShared::HouseLoop, Shared);
  } catch (const std::system_error& Error) {
    Fail(Error.code().value());
  }
  bool Spawned;
  {
    std::lock_guard<std::mutex> G(S.Lock);
    Spawned = S.SpawnWorker(Shared);
  }
  if (!Spawned) {
    // Nobody to serve: stop again, and say why.
    S.Stopping.store(true);
    Wake(S.WakeFd.Get());
    S.Housekeeper.join();
    Fail(EAGAIN);
  }
}

void THttpServer::Stop() {
  const std::shared_ptr<TShared> S = Shared;
  if (!S->Housekeeper.joinable() && !S->ListenFd)
    return;
  {
    std::lock_guard<std::mutex> G(S->Lock);
    S->Stopping.store(true);
  }
  // Wakes every worker waiting in accept.
  shutdown(S->ListenFd.Get(), SHUT_RDWR);
  Wake(S->WakeFd.Get());
  if (S->Housekeeper.joinable())
    S->Housekeeper.join();
  std::vector<std::thread> Done;
  {
    std::unique_lock<std::mutex> G(S->Lock);
    S->Changed.wait_for(G, Ms(S->Options.StopTimeoutMs), [&] { return S->Accepting == 0; });
    // No worker enters accept again, so the number cannot be reused under one.
    S->ListenFd.Reset();
    // Requests still arriving are cut off at once; replies on their way get the wait to leave.
    for (auto& [Id, C] : S->Live)
      if (!C.Responding)
        shutdown(C.Fd, SHUT_RDWR);
    S->Changed.wait_for(G, Ms(S->Options.StopTimeoutMs), [&] { return S->Workers.empty(); });
    // What is left ends on its own, holding only the state.
    for (auto& [Id, C] : S->Live)
      shutdown(C.Fd, SHUT_RDWR);
    for (auto& [Id, T] : S->Workers)
      T.detach();
    S->Workers.clear();
    Done.swap(S->Finished);
  }
  for (auto& T : Done)
    if (T.joinable())
      T.join();
}
