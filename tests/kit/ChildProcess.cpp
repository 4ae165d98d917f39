/*
 * Starts child processes with a clean set of descriptors and signals, waits for them and ends
 * them. SpawnChild is the base: RunCapture calls it with a pipe as the child's output and collects
 * the exit status through ReapChild. A pid from SpawnChild has to go once to ReapChild or
 * EndChild, or the ended child stays a zombie.
 */
#include "kit/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

pid_t SpawnChild(const std::vector<std::string>& Argv, const TChildOptions& Options) {
  // The pointer lists are built before the fork because allocating memory in the child is not
  // async-signal-safe. They point into the caller's strings, which exec does not change.
  std::vector<char*> Args;
  for (const auto& A : Argv)
    Args.push_back(const_cast<char*>(A.c_str()));
  Args.push_back(nullptr);
  std::vector<char*> Env;
  if (Options.Env != nullptr) {
    for (const auto& E : *Options.Env)
      Env.push_back(const_cast<char*>(E.c_str()));
    Env.push_back(nullptr);
  }
  char** const ChildEnv = Options.Env != nullptr ? Env.data() : environ;
  const int Null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (Null < 0)
    throw std::runtime_error("cannot open /dev/null");
  const pid_t Parent = getpid();
  const pid_t Pid = fork();
  if (Pid == 0) {
    // Only async-signal-safe calls until exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before prctl took effect sends no death signal, so the child looks for
    // itself and leaves.
    if (getppid() != Parent)
      _exit(127);
    sigset_t None;
    sigemptyset(&None);
    sigprocmask(SIG_SETMASK, &None, nullptr);
    dup2(Null, 0);
    if (Options.Out >= 0)
      dup2(Options.Out, 1);
    if (Options.Err >= 0)
      dup2(Options.Err, 2);
    // dup2 of 3 onto itself does nothing and would leave close-on-exec set; onto another number it
    // makes a copy without that flag.
    if (Options.Keep == 3)
      fcntl(3, F_SETFD, 0);
    else if (Options.Keep >= 0 && dup2(Options.Keep, 3) < 0)
      _exit(127);
    close_range(Options.Keep >= 0 ? 4 : 3, ~0U, 0);
    execvpe(Args[0], Args.data(), ChildEnv);
    // A program that cannot be executed shows up as exit code 127, not as an exception.
    _exit(127);
  }
  close(Null);
  if (Pid < 0)
    throw std::runtime_error("cannot start " + Argv.at(0));
  return Pid;
}

int ReapChild(pid_t Pid) {
  int Status = 0;
  while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  return Status;
}

void EndChild(pid_t& Pid) {
  if (Pid <= 0)
    return;
  kill(Pid, SIGTERM);
  int Status = 0;
  bool Gone = false;
  // 200 looks 10 ms apart make the two seconds.
  for (int I = 0; I < 200 && !Gone; ++I) {
    Gone = waitpid(Pid, &Status, WNOHANG) == Pid;
    if (!Gone)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!Gone) {
    kill(Pid, SIGKILL);
    ReapChild(Pid);
  }
  Pid = -1;
}

int RunCapture(const std::vector<std::string>& Argv, std::string& Output,
               const std::vector<std::string>* Env) {
  int Fds[2];
  if (pipe2(Fds, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  pid_t Pid = -1;
  try {
    Pid = SpawnChild(Argv, {Fds[1], Fds[1], -1, Env});
  } catch (...) {
    close(Fds[0]);
    close(Fds[1]);
    throw;
  }
  // While this process held the write end, read would never report the end of the output.
  close(Fds[1]);
  Output.clear();
  char Buffer[4096];
  // The pipe is emptied before the child is reaped, since a child blocked on a full pipe would
  // never end.
  for (;;) {
    const ssize_t N = read(Fds[0], Buffer, sizeof Buffer);
    if (N > 0)
      Output.append(Buffer, static_cast<std::size_t>(N));
    else if (N == 0 || errno != EINTR)
      break;
  }
  close(Fds[0]);
  const int Status = ReapChild(Pid);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}
