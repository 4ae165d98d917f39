// A small load client for one-request-per-connection HTTP servers: C connections at once, N
// requests in all, each a fresh connection that sends one request and reads to the close.
// Prints requests per second, p50 and p99 latency (connect to close), the statuses seen and
// the failures (refused, reset, cut short).
//
// Usage: web_load_client HOST PORT PATH CONNECTIONS REQUESTS [THREADS] [HEADER...]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

struct TResult {
  std::vector<std::uint32_t> LatencyUs;
  std::map<int, std::uint64_t> Statuses;
  std::uint64_t Failed = 0;
};

struct TConnection {
  int Fd = -1;
  TClock::time_point Start;
  std::size_t Sent = 0;
  std::string Reply;
};

sockaddr_in Target{};
std::string RequestBytes;
std::atomic<std::int64_t> Remaining{0};

// Takes one request from the shared budget; false when all are spoken for.
bool TakeOne() {
  return Remaining.fetch_sub(1) > 0;
}

bool Open(int Epoll, TConnection& C) {
  C.Fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (C.Fd < 0)
    return false;
  const int One = 1;
  setsockopt(C.Fd, IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
  C.Start = TClock::now();
  C.Sent = 0;
  C.Reply.clear();
  if (connect(C.Fd, reinterpret_cast<const sockaddr*>(&Target), sizeof Target) != 0 &&
      errno != EINPROGRESS) {
    close(C.Fd);
    C.Fd = -1;
    return false;
  }
  epoll_event E{};
  E.events = EPOLLOUT | EPOLLIN | EPOLLRDHUP;
  E.data.ptr = &C;
  epoll_ctl(Epoll, EPOLL_CTL_ADD, C.Fd, &E);
  return true;
}

void Done(int Epoll, TConnection& C, TResult& R, bool Ok) {
  epoll_ctl(Epoll, EPOLL_CTL_DEL, C.Fd, nullptr);
  close(C.Fd);
  C.Fd = -1;
  const auto Us =
      std::chrono::duration_cast<std::chrono::microseconds>(TClock::now() - C.Start).count();
  int Status = 0;
  if (Ok && C.Reply.compare(0, 9, "HTTP/1.1 ") == 0 && C.Reply.size() >= 12)
    Status = std::atoi(C.Reply.substr(9, 3).c_str());
  // A reply counts only when its body is as long as it says.
  const std::size_t HeadEnd = C.Reply.find("\r\n\r\n");
  const std::size_t LengthAt = C.Reply.find("Content-Length: ");
  if (Status != 0 && HeadEnd != std::string::npos && LengthAt != std::string::npos &&
      LengthAt < HeadEnd &&
      C.Reply.size() - HeadEnd - 4 != std::strtoull(C.Reply.c_str() + LengthAt + 16, nullptr, 10))
    Status = 0;
  if (Status == 0) {
    ++R.Failed;
  } else {
    ++R.Statuses[Status];
  }
  R.LatencyUs.push_back(static_cast<std::uint32_t>(Us));
}

void Run(int Connections, TResult& R) {
  const int Epoll = epoll_create1(EPOLL_CLOEXEC);
  std::vector<TConnection> Pool(static_cast<std::size_t>(Connections));
  int Open_ = 0;
  for (auto& C : Pool)
    if (TakeOne()) {
      if (Open(Epoll, C))
        ++Open_;
      else
        ++R.Failed;
    }
  std::vector<epoll_event> Events(static_cast<std::size_t>(Connections));
  char Buffer[65536];
  while (Open_ > 0) {
    const int N = epoll_wait(Epoll, Events.data(), Connections, 10000);
    if (N == 0) {
      std::fprintf(stderr, "no progress for 10 s; %d connections hang\n", Open_);
      R.Failed += static_cast<std::uint64_t>(Open_);
      break;
    }
    for (int I = 0; I < N; ++I) {
      TConnection& C = *static_cast<TConnection*>(Events[I].data.ptr);
      bool Finished = false, Ok = false;
      if ((Events[I].events & EPOLLOUT) && C.Sent < RequestBytes.size()) {
        const ssize_t W =
            send(C.Fd, RequestBytes.data() + C.Sent, RequestBytes.size() - C.Sent, MSG_NOSIGNAL);
        if (W > 0) {
          C.Sent += static_cast<std::size_t>(W);
          if (C.Sent == RequestBytes.size()) {
            epoll_event E{};
            E.events = EPOLLIN | EPOLLRDHUP;
            E.data.ptr = &C;
            epoll_ctl(Epoll, EPOLL_CTL_MOD, C.Fd, &E);
          }
        } else if (W < 0 && errno != EAGAIN) {
          Finished = true;
        }
      }
      if (!Finished && (Events[I].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))) {
        for (;;) {
          const ssize_t Got = recv(C.Fd, Buffer, sizeof Buffer, 0);
          if (Got > 0) {
            C.Reply.append(Buffer, static_cast<std::size_t>(Got));
            continue;
          }
          if (Got == 0) {
            Finished = Ok = true;
          } else if (errno != EAGAIN) {
            Finished = true;
          }
          break;
        }
      }
      if (!Finished)
        continue;
      Done(Epoll, C, R, Ok);
      --Open_;
      if (TakeOne()) {
        if (Open(Epoll, C))
          ++Open_;
        else
          ++R.Failed;
      }
    }
  }
  close(Epoll);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s HOST PORT PATH CONNECTIONS REQUESTS [THREADS] [HEADER...]\n",
                 argv[0]);
    return 2;
  }
  Target.sin_family = AF_INET;
  Target.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[2])));
  if (inet_pton(AF_INET, argv[1], &Target.sin_addr) != 1)
    return 2;
  const int Connections = std::atoi(argv[4]);
  const std::int64_t Requests = std::atoll(argv[5]);
  const int Threads = argc > 6 ? std::max(1, std::atoi(argv[6])) : 4;
  RequestBytes = std::string("GET ") + argv[3] + " HTTP/1.1\r\nHost: " + argv[1] + ":" + argv[2] +
                 "\r\nConnection: close\r\n";
  for (int I = 7; I < argc; ++I)
    RequestBytes += std::string(argv[I]) + "\r\n";
  RequestBytes += "\r\n";
  Remaining = Requests;

  std::vector<TResult> Results(static_cast<std::size_t>(Threads));
  std::vector<std::thread> Workers;
  const auto Begin = TClock::now();
  for (int T = 0; T < Threads; ++T) {
    const int Share = Connections / Threads + (T < Connections % Threads ? 1 : 0);
    Workers.emplace_back([&, T, Share] { Run(Share, Results[static_cast<std::size_t>(T)]); });
  }
  for (auto& W : Workers)
    W.join();
  const double Seconds = std::chrono::duration<double>(TClock::now() - Begin).count();

  TResult All;
  for (auto& R : Results) {
    All.LatencyUs.insert(All.LatencyUs.end(), R.LatencyUs.begin(), R.LatencyUs.end());
    for (auto [S, N] : R.Statuses)
      All.Statuses[S] += N;
    All.Failed += R.Failed;
  }
  std::sort(All.LatencyUs.begin(), All.LatencyUs.end());
  const auto At = [&](double Q) {
    if (All.LatencyUs.empty())
      return 0.0;
    const std::size_t I =
        std::min(All.LatencyUs.size() - 1, static_cast<std::size_t>(Q * All.LatencyUs.size()));
    return All.LatencyUs[I] / 1000.0;
  };
  std::uint64_t Non200 = All.Failed;
  for (auto [S, N] : All.Statuses)
    if (S != 200)
      Non200 += N;
  std::printf(
      "requests %zu  seconds %.3f  rps %.0f  p50_ms %.3f  p99_ms %.3f  max_ms %.3f  non200 %llu",
      All.LatencyUs.size(), Seconds, All.LatencyUs.size() / Seconds, At(0.50), At(0.99),
      All.LatencyUs.empty() ? 0.0 : All.LatencyUs.back() / 1000.0,
      static_cast<unsigned long long>(Non200));
  for (auto [S, N] : All.Statuses)
    std::printf("  status_%d %llu", S, static_cast<unsigned long long>(N));
  std::printf("  failed %llu\n", static_cast<unsigned long long>(All.Failed));
  return 0;
}
