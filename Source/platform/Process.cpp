/*
 * Turns a command line into arguments, finds the program and spawns it in a process group of its
 * own. A caller that waits collects the child itself in RunProgram; otherwise the pid goes to one
 * process-wide reaper, whose thread starts with the first such child and sleeps in poll until a
 * child ends or it is woken. The mutex guards the list of children and the stop flag between
 * callers and that thread.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
// The C library's pidfd header lacks C++ linkage.
extern "C" {
#include <sys/pidfd.h>
}

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/UniqueFd.h"

extern char** environ;

namespace {

bool IsBlank(char C) {
  return C == ' ' || C == '\t';
}

// Collects the children nobody waits for, each through its own pidfd, so none is left a zombie
// and no other child of the process is ever touched (no waitpid(-1), SIGCHLD left alone).
class TReaper {
 public:
  // The flag is set under the lock and the thread joined before the list is cleared, so the
  // clearing needs no lock. Children still running are neither killed nor waited for.
  ~TReaper() {
    {
      std::lock_guard<std::mutex> L(M);
      Stopping = true;
    }
    Wake();
    if (Thread.joinable())
      Thread.join();
    Children.clear();
    WakeFd.Reset();
  }

  void Add(pid_t Pid) {
    TUniqueFd Fd(pidfd_open(Pid, 0));
    if (Fd)
      fcntl(Fd.Get(), F_SETFD, FD_CLOEXEC);
    std::lock_guard<std::mutex> L(M);
    Children.push_back({Pid, std::move(Fd)});
    // The descriptor must exist before the thread starts, because Run polls it from its first
    // pass.
    if (!Thread.joinable()) {
      WakeFd.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
      Thread = std::thread([this] { Run(); });
    }
    Wake();
  }

  std::size_t Pending() {
    std::lock_guard<std::mutex> L(M);
    return Children.size();
  }

 private:
  struct TChild {
    pid_t Pid;
    TUniqueFd Fd;  // none where the kernel has no pidfds: such children are polled
  };

  // The eventfd stays readable until it is read, so a wake sent before the thread reaches poll is
  // not lost.
  void Wake() {
    if (WakeFd) {
      std::uint64_t One = 1;
      [[maybe_unused]] auto N = write(WakeFd.Get(), &One, sizeof One);
    }
  }

  void Run() {
    for (;;) {
      std::vector<pollfd> Fds;
      bool Polled = false;
      {
        std::lock_guard<std::mutex> L(M);
        if (Stopping)
          return;
        // Reap whatever has ended; a pidfd becomes readable when its process exits.
        for (std::size_t I = 0; I < Children.size();) {
          int WaitStatus = 0;
          pid_t R = waitpid(Children[I].Pid, &WaitStatus, WNOHANG);
          // ECHILD means there is no such child left to collect, so the entry goes too. Erasing
          // moves the next child to I, hence no increment.
          if (R == Children[I].Pid || (R < 0 && errno == ECHILD)) {
            Children.erase(Children.begin() + static_cast<std::ptrdiff_t>(I));
          } else {
            ++I;
          }
        }
        // The wake-up descriptor goes first because Fds[0] is tested after poll.
        Fds.push_back({WakeFd.Get(), POLLIN, 0});
        for (const auto& C : Children) {
          if (C.Fd)
            Fds.push_back({C.Fd.Get(), POLLIN, 0});
          else
            Polled = true;
        }
        // Without a wake-up descriptor neither a new child nor the end would be noticed.
        Polled = Polled || !WakeFd;
      }
      // Runs without the lock, so Add and Pending never wait for a child to end.
      int R = poll(Fds.data(), Fds.size(), Polled ? 200 : -1);
      if (R > 0 && (Fds[0].revents & POLLIN)) {
        // Reading resets the counter; otherwise every later poll would return at once.
        std::uint64_t Count;
        [[maybe_unused]] auto N = read(WakeFd.Get(), &Count, sizeof Count);
      }
    }
  }

  std::mutex M;
  std::vector<TChild> Children;
  TUniqueFd WakeFd;
  bool Stopping = false;
  std::thread Thread;
};

TReaper& Reaper() {
  static TReaper Instance;
  return Instance;
}

bool IsExecutableFile(const std::string& Path) {
  struct stat St;
  return stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode) && access(Path.c_str(), X_OK) == 0;
}

}  // namespace

// The first token follows simpler rules than the rest: quotes count only at its start, and a
// closing quote ends it even when no blank follows.
std::vector<std::string> SplitCommandLine(std::string_view S) {
  std::vector<std::string> Args;
  std::size_t I = 0;
  const std::size_t N = S.size();
  while (I < N && IsBlank(S[I]))
    ++I;
  if (I >= N)
    return Args;

  // The program: no backslash rule, so "C:\dir\x" and "/a\b" stay as typed.
  std::string Token;
  if (S[I] == '"') {
    ++I;
    while (I < N) {
      if (S[I] == '"') {
        if (I + 1 < N && S[I + 1] == '"') {
          Token += '"';
          I += 2;
          continue;
        }
        ++I;
        break;
      }
      Token += S[I++];
    }
  } else {
    while (I < N && !IsBlank(S[I]))
      Token += S[I++];
  }
  Args.push_back(std::move(Token));

  for (;;) {
    while (I < N && IsBlank(S[I]))
      ++I;
    if (I >= N)
      break;
    std::string Arg;
    bool InQuotes = false;
    while (I < N) {
      char C = S[I];
      if (!InQuotes && IsBlank(C))
        break;
      if (C == '\\') {
        std::size_t J = I;
        while (J < N && S[J] == '\\')
          ++J;
        std::size_t Count = J - I;
        if (J < N && S[J] == '"') {
          // Backslashes are special only before a quote. Three and a quote give one backslash and
          // a literal quote; two and a quote give one backslash, and the quote is handled on the
          // next pass.
          Arg.append(Count / 2, '\\');
          if (Count % 2 == 1) {
            Arg += '"';
            I = J + 1;
          } else {
            I = J;
          }
        } else {
          Arg.append(Count, '\\');
          I = J;
        }
        continue;
      }
      if (C == '"') {
        // Within quotes a doubled quote is one literal quote and the quoting goes on: "a""b" gives
        // a"b.
        if (InQuotes && I + 1 < N && S[I + 1] == '"') {
          Arg += '"';
          I += 2;
          continue;
        }
        InQuotes = !InQuotes;
        ++I;
        continue;
      }
      Arg += C;
      ++I;
    }
    // Pushed even when empty, so "" yields an empty argument.
    Args.push_back(std::move(Arg));
  }
  return Args;
}

// A name with a slash is returned unchecked, leaving a bad path to fail in the spawn.
std::string FindProgram(const std::string& Name) {
  if (Name.empty())
    return {};
  if (Name.find('/') != std::string::npos)
    return Name;
  std::string Path;
  if (const char* P = std::getenv("PATH")) {
    Path = P;
  } else {
    std::size_t Len = confstr(_CS_PATH, nullptr, 0);
    Path.resize(Len);
    if (Len > 0) {
      confstr(_CS_PATH, Path.data(), Len);
      // confstr counts the terminating null, which must not end up in the last directory.
      Path.resize(Len - 1);
    }
  }
  std::size_t Start = 0;
  while (Start <= Path.size()) {
    std::size_t End = Path.find(':', Start);
    if (End == std::string::npos)
      End = Path.size();
    std::string Dir = Path.substr(Start, End - Start);
    Start = End + 1;
    // Skipping empty and relative entries keeps the search independent of the current directory.
    if (Dir.empty() || Dir[0] != '/')
      continue;
    std::string Candidate = Dir + (Dir.back() == '/' ? "" : "/") + Name;
    if (IsExecutableFile(Candidate))
      return Candidate;
  }
  return {};
}

// Returns -1 on failure. With Wait the result is the exit status, or 128 plus the signal number,
// such as 137 for SIGKILL (9); without it, 0 says only that the program started.
std::int32_t RunProgram(const std::vector<std::string>& Arguments, bool Wait) {
  if (Arguments.empty() || Arguments[0].empty())
    return -1;
  std::string Program = FindProgram(Arguments[0]);
  if (Program.empty())
    return -1;

  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
  // Nothing of ours leaks into the child: not the web port, not the instance lock.
  posix_spawn_file_actions_addclosefrom_np(&Actions, 3);

  posix_spawnattr_t Attr;
  posix_spawnattr_init(&Attr);
  // Blocked and ignored signals would otherwise carry over into the new program. The separate
  // group keeps a terminal's Ctrl+C for our group from reaching it.
  posix_spawnattr_setflags(&Attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&Attr, 0);
  sigset_t Empty, All;
  sigemptyset(&Empty);
  sigfillset(&All);
  posix_spawnattr_setsigmask(&Attr, &Empty);
  posix_spawnattr_setsigdefault(&Attr, &All);

  std::vector<char*> Argv;
  Argv.reserve(Arguments.size() + 1);
  // The pointers refer to the caller's strings, and the child sees argument 0 as typed, not the
  // path found.
  for (const auto& A : Arguments)
    Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);

  pid_t Pid = -1;
  int Rc = posix_spawn(&Pid, Program.c_str(), &Actions, &Attr, Argv.data(), environ);
  posix_spawnattr_destroy(&Attr);
  posix_spawn_file_actions_destroy(&Actions);
  if (Rc != 0)
    return -1;

  if (!Wait) {
    Reaper().Add(Pid);
    return 0;
  }
  int WaitStatus = 0;
  pid_t R;
  do {
    R = waitpid(Pid, &WaitStatus, 0);
  } while (R < 0 && errno == EINTR);
  if (R != Pid)
    return -1;
  if (WIFEXITED(WaitStatus))
    return WEXITSTATUS(WaitStatus);
  if (WIFSIGNALED(WaitStatus))
    return 128 + WTERMSIG(WaitStatus);
  return -1;
}

std::size_t PendingChildren() {
  return Reaper().Pending();
}
